#!/usr/bin/python3
"""The release check's SBOM validator (release/sbom/validate.mjs) passes an
SBOM shaped like the release's and rejects each kind of fault with a line
that says what is wrong."""

import copy
import json
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
VALIDATOR = ROOT / "release/sbom/validate.mjs"
EXE_REF = "quenderfall.exe@1.0-win64"
LIB_REF = "pkg:deb/debian/gcc-mingw-w64@12?arch=amd64#libgcc"
SBOM = {
    "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
    "metadata": {
        "timestamp": "2026-01-01T00:00:00Z",
        "component": {
            "type": "application", "bom-ref": EXE_REF,
            "name": "quenderfall", "version": "1.0",
            "hashes": [{"alg": "SHA-256", "content": "0" * 64}],
            "licenses": [{"license": {"id": "MIT"}}],
        },
    },
    "components": [{
        "type": "library", "bom-ref": LIB_REF, "name": "libgcc",
        "version": "12", "scope": "required",
        "purl": LIB_REF.split("#")[0],
        "properties": [{"name": "quenderfall:relation", "value": "linked"}],
        "licenses": [
            {"expression": "GPL-3.0-or-later WITH GCC-exception-3.1"}],
    }],
    "dependencies": [{"ref": EXE_REF, "dependsOn": [LIB_REF]},
                     {"ref": LIB_REF}],
}


def validate(sbom):
    """The validator's exit status and output for one SBOM."""
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "quenderfall.cdx.json"
        path.write_text(json.dumps(sbom))
        done = subprocess.run(["node", VALIDATOR, path], capture_output=True,
                              text=True)
    return done.returncode, done.stdout


def changed(change):
    sbom = copy.deepcopy(SBOM)
    change(sbom)
    return sbom


class SbomCheckTest(unittest.TestCase):
    def assert_rejected(self, sbom, *lines):
        status, output = validate(sbom)
        self.assertEqual(status, 1, output)
        self.assertIn("not valid CycloneDX 1.6", output)
        for line in lines:
            self.assertIn(line, output)

    def test_valid(self):
        status, output = validate(SBOM)
        self.assertEqual(status, 0, output)
        self.assertIn("valid CycloneDX 1.6, 1 license expressions", output)

    def test_property_the_schema_does_not_define(self):
        self.assert_rejected(
            changed(lambda s: s["metadata"]["component"].update(color="red")),
            '"additionalProperty": "color"',
            "must NOT have additional properties")

    def test_wrong_spec_version(self):
        self.assert_rejected(changed(lambda s: s.update(specVersion="1.5")),
                             "specVersion 1.5, not 1.6")

    def test_license_expression_that_does_not_parse(self):
        self.assert_rejected(
            changed(lambda s: s["components"][0]["licenses"][0].update(
                expression="GPL-3.0-or-later WITH")),
            'license expression "GPL-3.0-or-later WITH": '
            "Expected exception after `WITH`")

    def test_format(self):
        self.assert_rejected(
            changed(lambda s: s["metadata"].update(timestamp="yesterday")),
            'must match format \\"date-time\\"')


if __name__ == "__main__":
    unittest.main()
