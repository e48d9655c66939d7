#!/usr/bin/python3
"""Signs both quenderfall.exe of the tree as built and tested
(build/PRESET/quenderfall.exe), for the maintainer of a release, and writes
their detached signatures to commit (signatures/VERSION/, which a release
build attaches; doc/release.md, "Signing a release with a token"):

  release/sign-release.py --timestamp-url URL --anchors ROOTS.pem \\
      (--pkcs11-module MODULE.so --key 'pkcs11:...' --cert 'pkcs11:...' |
       --pkcs12 FILE)

The PIN or password comes from QUENDERFALL_SIGNING_PIN or a prompt at the
terminal, never from the command line, and goes to osslsigncode through a
pipe. Each signed copy must verify against ROOTS.pem before its signature
is written; no key and no PIN are.
"""

import argparse
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from attach_signature import SignatureError, osslsigncode, verify
from release_build import PACKAGES, version

ROOT = Path(__file__).resolve().parent.parent
PIN_VARIABLE = "QUENDERFALL_SIGNING_PIN"


def pin():
    if PIN_VARIABLE in os.environ:
        return os.environ[PIN_VARIABLE]
    if sys.stdin.isatty():
        return getpass.getpass("PIN or password: ")
    raise SignatureError(f"no PIN: set {PIN_VARIABLE} or run at a terminal")


def key_options(args):
    if args.pkcs12:
        return ["-pkcs12", args.pkcs12]
    return ["-pkcs11module", args.pkcs11_module, "-pkcs11cert", args.cert,
            "-key", args.key]


def sign(exe, program, args, secret, signed):
    """Signs exe into signed, with secret on osslsigncode's standard input."""
    result = subprocess.run(
        ["osslsigncode", "sign", *key_options(args), "-readpass",
         "/dev/stdin", "-h", "sha256", "-n", program, "-ts",
         args.timestamp_url, "-in", exe, "-out", signed],
        input=secret, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
        text=True)
    if result.returncode == 0:
        return
    if "PIN incorrect" in result.stdout:
        raise SignatureError("the token refused the PIN")
    if args.pkcs12 and "PKCS12" in result.stdout.upper():
        raise SignatureError(f"{args.pkcs12}: cannot read the key, wrong "
                             "password or not a PKCS#12 file")
    raise SignatureError(f"osslsigncode cannot sign {exe}:\n"
                         f"{result.stdout}")


def extract_signature(signed, signature):
    """Writes the signature of signed to signature, PKCS#7 in DER. Through
    PEM: Debian 12's osslsigncode 2.5 extracts the certificate table's
    entry, header and padding included, where 2.9 gives the PKCS#7 alone;
    in PEM both give the PKCS#7."""
    pem = signature.with_suffix(".pem")
    status, output = osslsigncode("extract-signature", "-pem", "-in", signed,
                                  "-out", pem)
    if status:
        raise SignatureError(f"osslsigncode cannot extract the signature of "
                             f"{signed}:\n{output}")
    subprocess.run(["openssl", "pkcs7", "-in", pem, "-outform", "DER",
                    "-out", signature], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--timestamp-url", required=True)
    parser.add_argument("--anchors", type=Path, required=True,
                        help="the roots of the signer's and the timestamp "
                             "authority's chains, PEM")
    key = parser.add_mutually_exclusive_group(required=True)
    key.add_argument("--pkcs11-module", help="the token's PKCS#11 module")
    key.add_argument("--pkcs12", type=Path)
    parser.add_argument("--key", help="the key's PKCS#11 URI")
    parser.add_argument("--cert", help="the certificate's PKCS#11 URI")
    parser.add_argument("--out", type=Path, help="signatures/VERSION unless "
                                                 "given")
    args = parser.parse_args()
    if args.pkcs11_module and not (args.key and args.cert):
        parser.error("--pkcs11-module needs --key and --cert")

    # The executables the tests ran, which the build must make again.
    exes = {preset: ROOT / "build" / preset / "quenderfall.exe"
            for preset in PACKAGES}
    if missing := [str(exe) for exe in exes.values() if not exe.is_file()]:
        raise SignatureError(f"no {', '.join(missing)}: build and test the "
                             "release first (scripts/test-all.sh)")
    secret = pin() + "\n"
    ver = version()
    out = args.out or ROOT / "signatures" / ver
    with tempfile.TemporaryDirectory() as work:
        signatures = {}
        for preset, suffix in PACKAGES.items():
            exe = exes[preset]
            program = f"Quenderfall {ver} ({suffix})"
            signed = Path(work, f"quenderfall-{suffix}.exe")
            sign(exe, program, args, secret, signed)
            verify(signed, args.anchors, program)
            signature = Path(work, f"quenderfall-{suffix}.p7s")
            extract_signature(signed, signature)
            signatures[signature] = out / signature.name
        out.mkdir(parents=True, exist_ok=True)
        for signature, target in signatures.items():
            shutil.copyfile(signature, target)
            print(f"sign-release: {target}")
        shutil.copyfile(args.anchors, out / "anchors.pem")


if __name__ == "__main__":
    try:
        main()
    except SignatureError as error:
        sys.exit(f"sign-release: {error}")
