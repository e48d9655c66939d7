#!/usr/bin/python3
"""Tests the release, unsigned and signed with a throwaway signer made for
the run: a CA, a code-signing key on a software PKCS#11 token (SoftHSM) and
in a PKCS#12 file, and an RFC 3161 timestamp authority answering on
127.0.0.1. The test command's release tier, run once both Windows builds are
made and tested.

Everything throwaway lives in a temporary folder of its own, the signed
release's build trees and zips too; nothing lands in the tree's build trees
or build/release, where a release is taken from. Side by side, as far as one
step does not wait for another:
- the tree's release packed and checked as release/check_release.py does;
- release/sign-release.py signs both executables with the token and with
  the PKCS#12 file, and fails with its own message without a PIN and with a
  wrong PIN; the PKCS#12 file's signatures attach and verify;
- the release signed with the token's signatures built, packed and checked
  (its check zip, run under Wine, closes forms with the signed executables);
  checked as the tree's own, which has no signature committed, it fails,
  naming the signer;
- reprotest builds the tree's release again, and the same build, with the
  token's signatures, the signed one: both the same bytes;
- a signature that signs other bytes, has no timestamp, chains to another
  CA, is the other processor's, or is truncated or no signature at all
  fails its attaching with its own message; the first also fails the
  signed release's build, and the pack leaves neither its zips of before
  nor SHA256SUMS.
"""

import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from check_release import (Rebuild, Release, ReleaseError, artifacts, check,
                           check_executables, pack, packing)
from release_build import PACKAGES, version

ROOT = Path(__file__).resolve().parent.parent
SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
PIN = "4711"
PIN_VARIABLE = "QUENDERFALL_SIGNING_PIN"
EXTENSIONS = """
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
authorityKeyIdentifier = keyid
"""
TSA_CONFIG = """
[tsa]
default_tsa = throwaway
[throwaway]
serial = {serial}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4711.1
other_policies = 1.3.6.1.4.1.4711.2
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


class Failure(Exception):
    pass


def run(*command, env=None, stdin=subprocess.DEVNULL, cwd=ROOT):
    """Runs a command; returns (exit status, stdout and stderr)."""
    result = subprocess.run([str(part) for part in command], cwd=cwd,
                            env=env, stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def ok(*command, **options):
    status, output = run(*command, **options)
    if status:
        raise Failure(f"{' '.join(map(str, command))} failed:\n{output}")
    return output


def ok_bytes(*command):
    """What a command that must succeed writes, as bytes."""
    return subprocess.run([str(part) for part in command], check=True,
                          stdout=subprocess.PIPE).stdout


def said(message, output):
    """The line of output that says message, or None."""
    return next((line for line in output.splitlines() if message in line),
                None)


def fails_with(message, *command, **options):
    """The command fails, saying message; returns the line that says it."""
    status, output = run(*command, **options)
    line = said(message, output)
    if status == 0 or line is None:
        raise Failure(f"{' '.join(map(str, command))} should fail with "
                      f"\"{message}\"; it ended with {status}:\n{output}")
    return line


class ThrowawaySigner:
    """A CA, a signer whose key lies on a SoftHSM token and in a PKCS#12
    file, and a timestamp authority, all in folder."""

    def __init__(self, folder):
        self.folder = folder
        folder.mkdir()
        (folder / "extensions.cnf").write_text(EXTENSIONS)
        self.ca = self.certificate("ca", "Quenderfall throwaway CA")
        self.signer = self.certificate("signer", "Quenderfall throwaway "
                                       "signer")
        self.tsa = self.certificate("tsa", "Quenderfall throwaway TSA")
        ok("openssl", "pkcs12", "-export", "-inkey", folder / "signer.key",
           "-in", self.signer, "-certfile", self.ca, "-out",
           folder / "signer.p12", "-passout", f"pass:{PIN}")
        self.token_env = self.make_token()

    def certificate(self, name, subject):
        """A key and certificate of the extensions section name, issued by
        the CA (the CA's own: self-signed)."""
        key, cert = (self.folder / f"{name}.{ext}" for ext in ("key", "pem"))
        request = ["openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes",
                   "-keyout", key, "-subj", f"/CN={subject}"]
        if name == "ca":
            ok(*request, "-x509", "-days", "2", "-out", cert,
               "-addext", "basicConstraints=critical,CA:TRUE",
               "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        else:
            csr = self.folder / f"{name}.csr"
            ok(*request, "-out", csr)
            ok("openssl", "x509", "-req", "-in", csr, "-CA", self.ca,
               "-CAkey", self.folder / "ca.key", "-CAcreateserial", "-days",
               "1", "-extfile", self.folder / "extensions.cnf",
               "-extensions", name, "-out", cert)
        return cert

    def make_token(self):
        """A SoftHSM token holding the signer's key and certificate, id 01;
        returns the environment that finds it."""
        tokens = self.folder / "tokens"
        tokens.mkdir()
        config = self.folder / "softhsm2.conf"
        config.write_text(f"directories.tokendir = {tokens}\n"
                          "objectstore.backend = file\nlog.level = ERROR\n")
        env = {**os.environ, "SOFTHSM2_CONF": str(config)}
        ok("softhsm2-util", "--init-token", "--free", "--label", "release",
           "--pin", PIN, "--so-pin", "0000", env=env)
        pkcs8 = self.folder / "signer.p8"
        ok("openssl", "pkcs8", "-topk8", "-nocrypt", "-in",
           self.folder / "signer.key", "-out", pkcs8)
        ok("softhsm2-util", "--import", pkcs8, "--token", "release",
           "--label", "signer", "--id", "01", "--pin", PIN, env=env)
        der = self.folder / "signer.der"
        ok("openssl", "x509", "-in", self.signer, "-outform", "DER", "-out",
           der)
        ok("pkcs11-tool", "--module", SOFTHSM, "--token-label", "release",
           "--login", "--pin", PIN, "--write-object", der, "--type", "cert",
           "--id", "01", "--label", "signer", env=env)
        return env


class TimestampAuthority(http.server.BaseHTTPRequestHandler):
    """RFC 3161 over HTTP: openssl ts answers each query."""
    signer = None

    def do_POST(self):  # noqa: N802,V105 (the name http.server calls)
        query = self.rfile.read(int(self.headers["Content-Length"]))
        folder = self.signer.folder
        reply = subprocess.run(
            ["openssl", "ts", "-reply", "-config", folder / "ts.cnf",
             "-queryfile", "/dev/stdin", "-inkey", folder / "tsa.key",
             "-signer", self.signer.tsa, "-chain", self.signer.ca],
            input=query, capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):  # noqa: V105 (http.server calls it)
        pass


def start_timestamp_authority(signer):
    """Serves timestamps on 127.0.0.1 until the process ends; returns the
    URL."""
    (signer.folder / "ts.cnf").write_text(
        TSA_CONFIG.format(serial=signer.folder / "ts.serial"))
    (signer.folder / "ts.serial").write_text("01\n")
    TimestampAuthority.signer = signer
    server = http.server.HTTPServer(("127.0.0.1", 0), TimestampAuthority)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_port}/"


def sign_release(url, signer, key_options, out):
    return ["release/sign-release.py", "--timestamp-url", url, "--anchors",
            signer.ca, *key_options, "--out", out]


def sign(signer, url, out, options, env):
    """Signs both executables with sign-release.py into the folder out."""
    way = out.name
    ok(*sign_release(url, signer, options, out), env=env)
    names = sorted(path.name for path in out.iterdir())
    if names != ["anchors.pem", "quenderfall-win32.p7s",
                 "quenderfall-win64.p7s"]:
        raise Failure(f"sign-release with the {way} wrote {names}")
    print(f"signing: signed, key on the {way}")


def test_other_signing(signer, url, work, ver, token, token_env):
    """The PKCS#12 file's signatures attach and verify; without a PIN and
    with a wrong PIN, sign-release fails and writes nothing."""
    signatures = work / "pkcs12"
    sign(signer, url, signatures, ["--pkcs12", signer.folder / "signer.p12"],
         {**os.environ, PIN_VARIABLE: PIN})
    for preset, suffix in PACKAGES.items():
        ok("release/attach_signature.py", "--exe",
           ROOT / "build" / preset / "quenderfall.exe", "--signature",
           signatures / f"quenderfall-{suffix}.p7s", "--anchors",
           signatures / "anchors.pem", "--program",
           f"Quenderfall {ver} ({suffix})", "--out",
           work / f"pkcs12-{suffix}.exe")
    print("signing: the PKCS#12 file's signatures attach and verify")
    for case, env, message in [
            ("no PIN", {name: value for name, value in token_env.items()
                        if name != PIN_VARIABLE},
             "no PIN: set QUENDERFALL_SIGNING_PIN"),
            ("a wrong PIN", {**token_env, PIN_VARIABLE: "1234"},
             "the token refused the PIN")]:
        line = fails_with(message, *sign_release(url, signer, token,
                                                 work / "none"), env=env)
        print(f"signing: with {case}, sign-release fails: {line}")
    if (work / "none").exists():
        raise Failure("sign-release wrote signatures though it failed")


def bad_signatures(signatures, signer, url, work, ver):
    """name -> (a folder whose win64 signature is bad that way, the message
    the build must give)."""
    cases = {}

    def folder(name, signature_bytes, message,
               anchors=signatures / "anchors.pem"):
        path = work / f"bad-{name}"
        path.mkdir()
        shutil.copy(anchors, path / "anchors.pem")
        (path / "quenderfall-win64.p7s").write_bytes(signature_bytes)
        cases[name] = (path, message)

    def signature_of(image, name, *timestamp):
        """The throwaway signer's signature of image, in DER."""
        exe, signed, pem = (work / f"{name}{ext}"
                            for ext in (".exe", "-signed.exe", ".pem"))
        exe.write_bytes(image)
        ok("osslsigncode", "sign", "-certs", signer.signer, "-key",
           signer.folder / "signer.key", "-h", "sha256", "-n",
           f"Quenderfall {ver} (win64)", *timestamp, "-in", exe, "-out",
           signed)
        ok("osslsigncode", "extract-signature", "-pem", "-in", signed,
           "-out", pem)
        return ok_bytes("openssl", "pkcs7", "-in", pem, "-outform", "DER")

    built = (ROOT / "build/windows-x64/quenderfall.exe").read_bytes()
    changed = bytearray(built)
    changed[0x1000] ^= 0xFF
    folder("other bytes", signature_of(changed, "changed", "-ts", url),
           "the digest differs")
    folder("no timestamp", signature_of(built, "untimed"),
           "has no timestamp that verifies")
    other_ca = work / "other-ca.pem"
    ok("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
       work / "other-ca.key", "-subj", "/CN=Another CA", "-days", "1",
       "-out", other_ca)
    win64 = (signatures / "quenderfall-win64.p7s").read_bytes()
    folder("another CA", win64, "does not verify against", other_ca)
    win32 = (signatures / "quenderfall-win32.p7s").read_bytes()
    folder("other processor", win32,
           f"is the signature of Quenderfall {ver} (win32), not of "
           f"Quenderfall {ver} (win64)")
    folder("truncated", win64[:len(win64) // 2],
           "not a PKCS#7 signature in DER")
    folder("garbage", b"not a signature\n" * 64,
           "not a PKCS#7 signature in DER")
    return cases


def test_bad_attaching(cases, work, ver):
    """Each bad signature fails its attaching with its message, and nothing
    is attached."""
    exe = ROOT / "build/windows-x64/quenderfall.exe"
    for name, (folder, message) in cases.items():
        out = work / f"attached-{folder.name}.exe"
        line = fails_with(
            message, "release/attach_signature.py", "--exe", exe,
            "--signature", folder / "quenderfall-win64.p7s", "--anchors",
            folder / "anchors.pem", "--program", f"Quenderfall {ver} (win64)",
            "--out", out)
        if out.exists():
            raise Failure(f"a signature of {name} was attached")
        print(f"signing: a signature of {name} fails: {line}")


def test_bad_build(cases, signed):
    """The first bad signature fails the 64-bit build of the signed
    release's tree, through CPack, whose release folder then holds neither
    the 64-bit zips packed before (its own and the check zip) nor
    SHA256SUMS."""
    name, (folder, message) = next(iter(cases.items()))
    build = signed.build("windows-x64")
    before = sorted(path.name for path in signed.folder.iterdir())
    ok("cmake", "--preset", "windows-x64", "-B", build,
       f"-DQUENDERFALL_SIGNATURES={folder}",
       f"-DQUENDERFALL_X86_BUILD={signed.build('windows-x86')}")
    # CPack builds first, and names the log of that build.
    status, output = run("cpack", "--config", build / "CPackConfig.cmake",
                         "-B", signed.folder)
    log = re.search(r"Please check (\S+) for errors", output)
    if status == 0 or not log or not said(message, Path(log[1]).read_text()):
        raise Failure(f"a signature of {name}: cpack should fail with "
                      f"\"{message}\":\n{output}")
    left = sorted(path.name for path in signed.folder.iterdir()
                  if path.name.endswith(("-win64.zip", "-check.zip"))
                  or path.name == "SHA256SUMS")
    if left:
        raise Failure(f"a signature of {name}: the failed pack left "
                      f"{' '.join(left)} of {' '.join(before)}")
    print(f"signing: a signature of {name} fails the build, and the pack "
          "leaves no 64-bit zip, no check zip and no SHA256SUMS")


def test_signed_refused(signed, ver):
    """The signed zips, checked as the tree's release, which has no
    signature committed, fail the release check, which names the signer."""
    message = ("quenderfall.exe is signed by /CN=Quenderfall throwaway "
               "signer, issued by /CN=Quenderfall throwaway CA, but no "
               "signature is committed")
    try:
        check(Release(signed.tree, ver))
    except ReleaseError as error:
        if message not in str(error):
            raise Failure(f"the release check should fail with "
                          f"\"{message}\":\n{error}") from error
        print(f"signing: a signed zip without a committed signature fails: "
              f"{error}")
        return
    raise Failure("the release check passed signed zips as the tree's own")


# Where the rebuild packs the signed release.
SIGNED_AGAIN = "build/release-signed"


def start_rebuild(own, signed, ready):
    """One rebuild of both releases: the tree's packed again, and the same
    build trees, configured again with signed's signatures, packing that.
    It may start before signed is packed: it waits at its end, five minutes
    at most, until the file ready exists, once signed is in its control."""
    wait = f"timeout 300 sh -c 'until [ -e {ready} ]; do sleep 0.2; done'"
    return Rebuild(f"{packing(own)} && "
                   f"{packing(signed, folder=SIGNED_AGAIN)} && {wait}",
                   artifacts(own), artifacts(signed, SIGNED_AGAIN))


def main():
    started = time.monotonic()
    ver = version()
    own = Release(ROOT, ver)
    with tempfile.TemporaryDirectory() as work, ThreadPoolExecutor() as pool:
        work = Path(work)
        # Signed with the token's signatures; its check zip runs in the
        # other prefix, beside the tree's. Its build trees are built
        # unsigned meanwhile: the signatures only add their attaching.
        signed = Release(work / "signed", ver, work / "token",
                         prefix="windows-x86")
        built = pool.submit(pack, Release(signed.tree, ver), pack=False)
        pack(own, configure=False)
        ready = work / "signed-packed"
        with start_rebuild(own, signed, ready) as rebuild:
            checked = [pool.submit(check_executables),
                       pool.submit(check, own)]
            signer = ThrowawaySigner(work / "signer")
            url = start_timestamp_authority(signer)
            token = ["--pkcs11-module", SOFTHSM, "--key",
                     "pkcs11:token=release;id=%01;type=private", "--cert",
                     "pkcs11:token=release;id=%01;type=cert"]
            sign(signer, url, signed.signatures, token,
                 {**signer.token_env, PIN_VARIABLE: PIN})
            checked.append(pool.submit(test_other_signing, signer, url, work,
                                       ver, token, signer.token_env))
            cases = bad_signatures(signed.signatures, signer, url, work, ver)
            checked.append(pool.submit(test_bad_attaching, cases, work, ver))
            built.result()
            pack(signed)
            rebuild.take(artifacts(signed, SIGNED_AGAIN))
            ready.touch()
            check(signed)
            test_signed_refused(signed, ver)
            test_bad_build(cases, signed)
            for future in checked:
                future.result()
            rebuild.verdict()
    print(f"signing: every case passed in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    try:
        main()
    except (Failure, ReleaseError) as error:
        sys.exit(f"signing_test: {error}")
