#!/usr/bin/python3
"""Attaches a release's detached Authenticode signature to the freshly built
quenderfall.exe, as a build step (release/release.cmake): the unsigned
build plus the signature gives the signed executable byte for byte, without
the key. The result is written only when the signature names this program,
fits these bytes and verifies, with its RFC 3161 timestamp, against the
trust anchors committed beside it; otherwise the build fails, saying why.
verify() is the one check of a signed executable, which sign-release.py
and the signing test use too.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path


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


def program_name(output):
    """The program a signature names (its "Text description", where
    sign-release.py puts "Quenderfall VERSION (PLATFORM)") in what
    osslsigncode verify printed, or None."""
    named = re.search(r"^\s*Text description: (.*)$", output, re.M)
    return named[1].strip() if named else None


def mismatch(output, what):
    """(the value of what the file states, the one osslsigncode calculated)
    when it found them to differ, else None: what is "message digest" or
    "PE checksum"."""
    current = re.search(rf"Current {what}\s*:\s*(\w+)", output)
    calculated = re.search(rf"Calculated {what}\s*:\s*(\w+)", output)
    if current and calculated and current[1] != calculated[1]:
        return current[1], calculated[1]
    return None


def verify(exe, anchors, program):
    """Fails, saying why, unless exe carries program's signature, SHA-256,
    which verifies with its timestamp against anchors, and a valid PE
    checksum."""
    status, output = osslsigncode("verify", "-CAfile", anchors,
                                  "-TSA-CAfile", anchors, "-in", exe)
    if status:
        raise SignatureError(f"the signed {exe} does not verify against "
                             f"{anchors}:\n{output}")
    if program_name(output) != program:
        raise SignatureError(f"{exe} is signed for {program_name(output)}, "
                             f"not for {program}")
    if not re.search(r"^Message digest algorithm\s*:\s*SHA256$", output,
                     re.M):
        raise SignatureError(f"{exe} is not signed with SHA-256")
    if "Timestamp Server Signature verification: ok" not in output:
        raise SignatureError(f"{exe} has no timestamp that verifies "
                             f"against {anchors}:\n{output}")
    if checksum := mismatch(output, "PE checksum"):
        raise SignatureError(f"{exe}: the PE checksum is {checksum[0]}, "
                             f"not {checksum[1]}")


def attach(exe, signature, anchors, program, out):
    out.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=out.parent) as work:
        # In PEM, which every osslsigncode of Debian 12 attaches (2.5 reads
        # no DER there); openssl also tells a file that is no signature.
        pem = Path(work, "signature.pem")
        if subprocess.run(["openssl", "pkcs7", "-inform", "DER", "-in",
                           signature, "-out", pem],
                          capture_output=True).returncode:
            raise SignatureError(f"{signature}: not a PKCS#7 signature in "
                                 "DER (truncated or another file)")
        # osslsigncode verify reads a bare signature as a catalog file: the
        # chain cannot verify so, but it prints what the signature names.
        named = program_name(osslsigncode("verify", "-in", signature)[1])
        if named != program:
            raise SignatureError(f"{signature} is the signature of "
                                 f"{named or 'an unnamed program'}, "
                                 f"not of {program}")
        signed = Path(work, "quenderfall.exe")
        status, output = osslsigncode(
            "attach-signature", "-sigin", pem, "-CAfile", anchors,
            "-TSA-CAfile", anchors, "-in", exe, "-out", signed)
        if digest := mismatch(output, "message digest"):
            raise SignatureError(
                f"{signature} does not fit {exe}: the digest differs "
                f"(signed {digest[0]}, built {digest[1]}): it signs "
                "other bytes, built from other sources or with another "
                "toolchain")
        # osslsigncode verifies as it attaches.
        if status and "Signature verification: failed" in output:
            raise SignatureError(f"{signature} does not verify against "
                                 f"{anchors}:\n{output}")
        if status or not signed.is_file():
            raise SignatureError(f"{signature}: osslsigncode cannot attach "
                                 f"it to {exe}:\n{output}")
        verify(signed, anchors, program)
        signed.replace(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--exe", type=Path, required=True)
    parser.add_argument("--signature", type=Path, required=True)
    parser.add_argument("--anchors", type=Path, required=True)
    parser.add_argument("--program", required=True,
                        help='as the signature names it, e.g. "Quenderfall '
                             'VERSION (win64)"')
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
