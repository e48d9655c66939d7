#!/usr/bin/python3
"""Tests the signed release with a throwaway signer made for the run: a CA,
a code-signing key on a software PKCS#11 token (SoftHSM) and in a PKCS#12
file, and an RFC 3161 timestamp authority answering on 127.0.0.1.

Run by scripts/test-all.sh with both Windows builds made and tested.
Everything throwaway lives in a temporary folder of its own, the signed
release's build trees and zips too (check-release.py --out); nothing lands
in the tree's build trees or build/release, where a release is taken from.
In order:
- release/sign-release.py signs both executables with the token and with
  the PKCS#12 file; each signature attached verifies, SHA-256 with its
  timestamp, against the throwaway CA;
- sign-release.py fails with its own message without a PIN and with a
  wrong PIN;
- release/check-release.py --signatures checks the tree's unsigned release
  and the signed one, each built again by reprotest;
- the signed executables of the zips run the three-form case of
  quenderfall-check.exe under Wine (the 32-bit one where the machine runs
  32-bit code);
- release/check-download.py says "same" for the downloaded zips, and
  "differs", diffoscope naming the executable, once a byte of it changes;
- check-release.py --packed refuses the signed zips as the tree's release,
  which has no signature committed, naming the signer;
- a signature that signs other bytes, has no timestamp, chains to another
  CA, is the other processor's, or is truncated or no signature at all
  fails its attaching with its own message; the first also fails the
  build, and the pack leaves neither its zips of before nor SHA256SUMS.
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
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOFTHSM = "/usr/lib/softhsm/libsofthsm2.so"
PIN = "4711"
PRESETS = {"windows-x64": "win64", "windows-x86": "win32"}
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


def test_signing(signer, url, work):
    """Both ways of signing; returns the token's signatures."""
    token = ["--pkcs11-module", SOFTHSM, "--key",
             "pkcs11:token=release;id=%01;type=private", "--cert",
             "pkcs11:token=release;id=%01;type=cert"]
    with_pin = {**signer.token_env, PIN_VARIABLE: PIN}
    signatures = {}
    for way, options in [("token", token),
                         ("pkcs12", ["--pkcs12", signer.folder /
                                     "signer.p12"])]:
        out = work / f"signatures-{way}"
        ok(*sign_release(url, signer, options, out), env=with_pin)
        names = sorted(path.name for path in out.iterdir())
        if names != ["anchors.pem", "quenderfall-win32.p7s",
                     "quenderfall-win64.p7s"]:
            raise Failure(f"sign-release with the {way} wrote {names}")
        for preset, suffix in PRESETS.items():
            signed = work / f"{way}-{suffix}.exe"
            # In PEM, which every osslsigncode of Debian 12 attaches.
            pem = work / f"{way}-{suffix}.pem"
            ok("openssl", "pkcs7", "-inform", "DER", "-in",
               out / f"quenderfall-{suffix}.p7s", "-out", pem)
            ok("osslsigncode", "attach-signature", "-sigin", pem,
               "-CAfile", signer.ca, "-TSA-CAfile", signer.ca, "-in",
               ROOT / "build" / preset / "quenderfall.exe", "-out", signed)
            report = ok("osslsigncode", "verify", "-CAfile", signer.ca,
                        "-TSA-CAfile", signer.ca, "-in", signed)
            for line in ["Message digest algorithm  : SHA256",
                         "Timestamp Server Signature verification: ok",
                         "Signature verification: ok",
                         "Text description: Quenderfall 1.03 "]:
                if line not in report:
                    raise Failure(f"{signed.name}: osslsigncode verify "
                                  f"does not say \"{line}\":\n{report}")
        print(f"signing: signed and verified, key on the {way}")
        signatures[way] = out

    no_pin = dict(signer.token_env)
    no_pin.pop(PIN_VARIABLE, None)
    for case, env, message in [
            ("no PIN", no_pin, "no PIN: set QUENDERFALL_SIGNING_PIN"),
            ("a wrong PIN", {**signer.token_env, PIN_VARIABLE: "1234"},
             "the token refused the PIN")]:
        line = fails_with(message, *sign_release(url, signer, token,
                                                 work / "none"), env=env)
        print(f"signing: with {case}, sign-release fails: {line}")
    if (work / "none").exists():
        raise Failure("sign-release wrote signatures though it failed")
    return signatures["token"]


def bad_signatures(signatures, signer, url, work):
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
           "Quenderfall 1.03 (win64)", *timestamp, "-in", exe, "-out",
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
           "is the signature of Quenderfall 1.03 (win32), not of "
           "Quenderfall 1.03 (win64)")
    folder("truncated", win64[:len(win64) // 2],
           "not a PKCS#7 signature in DER")
    folder("garbage", b"not a signature\n" * 64,
           "not a PKCS#7 signature in DER")
    return cases


def test_bad_signatures(cases, work, signed):
    """Each bad signature fails its attaching with its message; the first
    also fails the 64-bit build of the signed release's tree, through
    CPack, whose release folder then holds neither the 64-bit zips packed
    before (its own and the check zip) nor SHA256SUMS."""
    exe = ROOT / "build/windows-x64/quenderfall.exe"
    for name, (folder, message) in cases.items():
        line = fails_with(
            message, "release/attach_signature.py", "--exe", exe,
            "--signature", folder / "quenderfall-win64.p7s", "--anchors",
            folder / "anchors.pem", "--program", "Quenderfall 1.03 (win64)",
            "--out", work / "attached.exe")
        if (work / "attached.exe").exists():
            raise Failure(f"a signature of {name} was attached")
        print(f"signing: a signature of {name} fails: {line}")

    name, (folder, message) = next(iter(cases.items()))
    build = signed / "build/windows-x64"
    release = signed / "build/release"
    before = sorted(path.name for path in release.iterdir())
    ok("cmake", "--preset", "windows-x64", "-B", build,
       f"-DQUENDERFALL_SIGNATURES={folder}",
       f"-DQUENDERFALL_X86_BUILD={signed}/build/windows-x86")
    # CPack builds first, and names the log of that build.
    status, output = run("cpack", "--config", build / "CPackConfig.cmake",
                         "-B", release)
    log = re.search(r"Please check (\S+) for errors", output)
    if status == 0 or not log or not said(message, Path(log[1]).read_text()):
        raise Failure(f"a signature of {name}: cpack should fail with "
                      f"\"{message}\":\n{output}")
    left = sorted(path.name for path in release.iterdir()
                  if path.name.endswith(("-win64.zip", "-check.zip"))
                  or path.name == "SHA256SUMS")
    if left:
        raise Failure(f"a signature of {name}: the failed pack left "
                      f"{' '.join(left)} of {' '.join(before)}")
    print(f"signing: a signature of {name} fails the build, and the pack "
          "leaves no 64-bit zip, no check zip and no SHA256SUMS")


def test_signed_exes_run(work, release):
    """The three-form case of the acceptance check under Wine with each
    signed executable of the zips in release, the check, the sample and the
    launcher of its processor's build tree; the 32-bit one only where the
    machine runs 32-bit code."""
    for preset, suffix in PRESETS.items():
        [zip_path] = release.glob(f"quenderfall-*-{suffix}.zip")
        exe = work / zip_path.stem / "quenderfall.exe"
        with zipfile.ZipFile(zip_path) as archive:
            archive.extract("quenderfall.exe", exe.parent)
        if suffix == "win32":
            status, output = run(sys.executable, "tests/wine/pe_bits.py")
            if status:
                print(f"signing: the signed {suffix} executable not run: "
                      f"{output.strip()}")
                continue
        tree = ROOT / "build" / preset
        # As the test command runs the check; it passes only when the case
        # ran and passed.
        ok(ROOT / "tests/wine/run_check.py", ROOT / "tests/wine/wine-run.sh",
           "--prefix", ROOT / "build" / preset / "wine", "--",
           tree / "check/quenderfall-check.exe", "--case", "three forms",
           "--quenderfall", exe,
           "--sample", tree / "sample_wincron/sample_wincron.exe",
           "--launcher", tree / "check/on_desktop.exe", cwd=work)
        print(f"signing: the signed {suffix} executable closes three forms "
              "under Wine")


def test_download_check(work, signed):
    """check-download.py says "same" for the zips as packed in the tree
    signed, and "differs" once a byte of one's executable is changed,
    diffoscope naming the executable."""
    downloads = work / "downloads"
    downloads.mkdir()
    zips = sorted((signed / "build/release").glob("*.zip"))
    for zip_path in zips:
        shutil.copy(zip_path, downloads)
    check = ["release/check-download.py", "--tree", signed,
             *sorted(downloads.glob("*.zip"))]
    output = ok(*check)
    if output.count(": same") != len(zips):
        raise Failure(f"check-download does not say same:\n{output}")
    [win64] = [path for path in zips if path.name.endswith("-win64.zip")]
    changed = downloads / win64.name
    with zipfile.ZipFile(win64) as original, \
            zipfile.ZipFile(changed, "w") as copy:
        for info in original.infolist():
            data = bytearray(original.read(info))
            if info.filename == "quenderfall.exe":
                data[0x1000] ^= 0x01
            copy.writestr(info, bytes(data))
    for message in [f"{changed.name}: differs", "├── quenderfall.exe"]:
        fails_with(message, *check)
    print("signing: check-download says same, and differs once a byte of "
          "the executable changes")


def test_signed_refused(release):
    """The signed zips, checked as the tree's release, which has no
    signature committed, fail the release check, which names the signer."""
    line = fails_with("quenderfall.exe is signed by /CN=Quenderfall "
                      "throwaway signer, issued by /CN=Quenderfall throwaway "
                      "CA, but no signature is committed",
                      "release/check-release.py", "--packed", release)
    print(f"signing: a signed zip without a committed signature fails: "
          f"{line}")


def main():
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        signer = ThrowawaySigner(work / "signer")
        url = start_timestamp_authority(signer)
        signatures = test_signing(signer, url, work)
        signed = work / "signed"
        print(ok("release/check-release.py", "--signatures", signatures,
                 "--out", signed), end="")
        print("signing: check-release passed on the unsigned and the signed "
              "release")
        test_signed_exes_run(work, signed / "build/release")
        test_download_check(work, signed)
        test_signed_refused(signed / "build/release")
        test_bad_signatures(bad_signatures(signatures, signer, url, work),
                            work, signed)
    print(f"signing: every case passed in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    try:
        main()
    except Failure as error:
        sys.exit(f"signing_test: {error}")
