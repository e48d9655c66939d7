#!/usr/bin/python3
"""Attaches a release's detached Authenticode signature to the freshly built
quenderfall.exe, as a build step (release/release.cmake).

The signature (PKCS#7 SignedData, DER, as release/sign-release.py writes
it) covers a digest of the image that leaves out the PE checksum and the
certificate table, so the unsigned build plus the signature gives the
signed executable byte for byte, PE checksum included, without the key.
The result is written only when the signature fits these bytes and
verifies, with its RFC 3161 timestamp, against the trust anchors committed
beside it: otherwise the build fails, saying why.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path


# The Authenticode attribute that names the signed program.
SPC_SP_OPUS_INFO = "1.3.6.1.4.1.311.2.1.12"


class SignatureError(Exception):
    pass


def osslsigncode(*args):
    """Runs osslsigncode; returns (exit status, what it printed)."""
    # In UTC: Debian 12's osslsigncode (2.5) reads a timestamp's time in the
    # local time zone, and then finds the certificates not yet valid or
    # expired at that time.
    result = subprocess.run(["osslsigncode", *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, env={**os.environ, "TZ": "UTC"})
    return result.returncode, result.stdout


def as_pem(signature, work):
    """The signature in PEM, which every osslsigncode of Debian 12 reads;
    fails on a file that is not one DER-encoded PKCS#7 structure."""
    pem = work / "signature.pem"
    result = subprocess.run(["openssl", "pkcs7", "-inform", "DER", "-in",
                             signature, "-out", pem], capture_output=True)
    if result.returncode:
        raise SignatureError(f"{signature}: not a PKCS#7 signature in DER "
                             "(truncated or another file)")
    return pem


def program_name(signature):
    """The program name of the signature's SpcSpOpusInfo attribute, where
    sign-release.py puts "Quenderfall VERSION (PLATFORM)", or None. It is
    an SpcString: [0] a BMPString or [1] an IA5String."""
    listing = subprocess.run(["openssl", "asn1parse", "-inform", "DER",
                              "-in", signature], capture_output=True,
                             text=True).stdout.splitlines()
    for number, line in enumerate(listing):
        if line.endswith(f":{SPC_SP_OPUS_INFO}"):
            for entry in listing[number + 1:number + 5]:
                match = re.match(r"\s*(\d+):d=\d+\s+hl=(\d+)\s+l=\s*(\d+)"
                                 r"\s+prim:\s+cont \[ ([01]) \]", entry)
                if match:
                    start = int(match[1]) + int(match[2])
                    text = signature.read_bytes()[start:start + int(match[3])]
                    return text.decode("utf-16-be" if match[4] == "0"
                                       else "ascii", "replace")
    return None


def digest_mismatch(output):
    """(the signature's digest, the executable's) when osslsigncode found
    them to differ, else None."""
    current = re.search(r"Current message digest\s*:\s*(\w+)", output)
    calculated = re.search(r"Calculated message digest\s*:\s*(\w+)", output)
    if current and calculated and current[1] != calculated[1]:
        return current[1], calculated[1]
    return None


def verify(exe, anchors, name):
    """Fails, naming name, unless exe's signature and its timestamp verify
    against anchors; returns what osslsigncode printed."""
    status, output = osslsigncode("verify", "-CAfile", anchors,
                                  "-TSA-CAfile", anchors, "-in", exe)
    if status:
        raise SignatureError(f"{name}: the signed {exe.name} does not "
                             f"verify against {anchors}:\n{output}")
    if "Timestamp Server Signature verification: ok" not in output:
        raise SignatureError(f"{name} has no timestamp that verifies "
                             f"against {anchors}:\n{output}")
    return output


def attach(exe, signature, anchors, program, out):
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=out.parent) as work:
        work = Path(work)
        signed = work / "quenderfall.exe"
        pem = as_pem(signature, work)
        named = program_name(signature)
        if named != program:
            raise SignatureError(f"{signature} is the signature of "
                                 f"{named or 'an unnamed program'}, "
                                 f"not of {program}")
        status, output = osslsigncode(
            "attach-signature", "-sigin", pem,
            "-CAfile", anchors, "-TSA-CAfile", anchors, "-in", exe,
            "-out", signed)
        if mismatch := digest_mismatch(output):
            raise SignatureError(
                f"{signature} does not fit {exe}: the digest differs "
                f"(signed {mismatch[0]}, built {mismatch[1]}): it signs "
                "other bytes, built from other sources or with another "
                "toolchain")
        # osslsigncode verifies as it attaches.
        if status and "Signature verification: failed" in output:
            raise SignatureError(f"{signature} does not verify against "
                                 f"{anchors}:\n{output}")
        if status or not signed.is_file():
            raise SignatureError(f"{signature}: osslsigncode cannot attach "
                                 f"it to {exe}:\n{output}")
        verify(signed, anchors, signature)
        signed.replace(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", type=Path, required=True,
                        help="the unsigned executable")
    parser.add_argument("--signature", type=Path, required=True)
    parser.add_argument("--anchors", type=Path, required=True,
                        help="PEM certificates the signer and the timestamp "
                             "authority chain to")
    parser.add_argument("--program", required=True,
                        help='the description the signature must give, as '
                             'in "Quenderfall VERSION (win64)"')
    parser.add_argument("--out", type=Path, required=True)
    args = parser.parse_args()
    args.out.unlink(missing_ok=True)
    try:
        attach(args.exe, args.signature, args.anchors, args.program,
               args.out)
    except SignatureError as error:
        sys.exit(f"attach_signature: {error}")


if __name__ == "__main__":
    main()
