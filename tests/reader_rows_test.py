#!/usr/bin/env python3
"""capscout-report over several reports: its CSV and its JSON Lines read back with Python's own
csv and json modules, and checked against the summary's counts.

    reader_rows_test.py READER CORPUS_DIR
"""
import collections
import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

READER = CORPUS = None

# A report whose adapter names hold what CSV must quote: commas, quotes, a leading blank.
QUOTED = (
    "PC, the second\r\n\r\n"
    "Adapter#0  'Card, \"Pro\" Edition'  pro.dll  \"\\\\.\\DISPLAY1\"\r\n"
    "Adapter#1  ' Plain'  plain.dll  \"\\\\.\\DISPLAY2\"\r\n\r\n"
    "#0  Vertex: 3.0  Pixel: 3.0 HAL  _HARDWARE_  _PURE_  .MaxStreams:16  .MaxVConst:256 "
    "8:8:8:8 _RGB  8:8:8:8 ARGB  2^n:0  sq:0  mm:1  w:8192 h:4096\r\n"
    "#1  Vertex: 1.1  Pixel: 1.4 REF  _SOFTWARE_  .MaxStreams:8  .MaxVConst:96 "
    "8:8:8:8 ABGR  5:6:5 RGB  2^n:1  sq:1  mm:0  w:2048 h:1024\r\n"
    "#1  Vertex: 1.1  Pixel: 1.4 0x4  .MaxStreams:8  .MaxVConst:96     2^n:1  sq:0  mm:0  w:2048 h:1024\r\n"
)


def run(*args):
    result = subprocess.run([READER, *args], capture_output=True)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def summary_counts(text):
    """(file, adapter, device type) -> candidates, from the summary of several reports."""
    counts, file = {}, None
    for line in text.splitlines():
        if line.startswith("Report: "):
            file = line[len("Report: "):]
        match = re.fullmatch(r"Adapter (\d+), (\S+): (\d+) candidates?", line)
        if match:
            counts[(file, int(match[1]), match[2])] = int(match[3])
    return counts


class SeveralReports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        quoted = os.path.join(cls.folder.name, "quoted.txt")
        with open(quoted, "w", newline="") as f:
            f.write(QUOTED)
        cls.files = [os.path.join(CORPUS, name) for name in
                     ("wine-default", "wine-vertex-shader-1", "header-only", "unknown-type-and-no-words")]
        cls.files.append(quoted)
        status, cls.summary, err = run("summary", *cls.files)
        assert status == 0, err
        cls.counts = summary_counts(cls.summary)
        assert len(cls.counts) >= 6, cls.summary

    def test_csv_has_a_row_for_each_candidate_the_summary_counts(self):
        status, out, err = run("csv", *self.files)
        self.assertEqual((0, ""), (status, err))
        self.assertTrue(out.endswith("\r\n"))
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        counted = collections.Counter((r["file"], int(r["adapter"]), r["deviceType"]) for r in rows)
        self.assertEqual(self.counts, dict(counted))
        self.assertEqual(len(self.files) - 1, len({r["file"] for r in rows}))  # header-only has none

    def test_csv_fields_are_the_lines_fields(self):
        status, out, _ = run("csv", self.files[-1])
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual(3, len(rows))
        first, second, third = rows
        self.assertEqual("PC, the second", first["computer"])
        self.assertEqual('Card, "Pro" Edition', first["adapterDescription"])
        self.assertEqual(" Plain", second["adapterDescription"])
        self.assertEqual("\\\\.\\DISPLAY2", second["adapterDeviceName"])
        self.assertEqual(("PURE_HARDWARE_VP", "HARDWARE PURE"),
                         (first["vertexProcessing"], first["vertexProcessingWords"]))
        self.assertEqual(("D3DFMT_X8R8G8B8", "D3DFMT_A8R8G8B8"),
                         (first["displayFormat"], first["backBufferFormat"]))
        self.assertEqual(("D3DFMT_A8B8G8R8/D3DFMT_X8B8G8R8", "D3DFMT_R5G6B5"),
                         (second["displayFormat"], second["backBufferFormat"]))
        self.assertEqual(("0x4", 4, "", "", ""),
                         (third["deviceType"], int(third["deviceTypeValue"]), third["vertexProcessing"],
                          third["displayFormat"], third["backBufferFormat"]))
        numbers = {k: int(second[k]) for k in ("line", "adapter", "vertexShaderMajor", "vertexShaderMinor",
                                                  "pixelShaderMajor", "pixelShaderMinor", "maxStreams",
                                                  "maxVertexShaderConst", "pow2", "squareOnly", "mipmap",
                                                  "maxTextureWidth", "maxTextureHeight")}
        self.assertEqual({"line": 7, "adapter": 1, "vertexShaderMajor": 1, "vertexShaderMinor": 1,
                          "pixelShaderMajor": 1, "pixelShaderMinor": 4, "maxStreams": 8,
                          "maxVertexShaderConst": 96, "pow2": 1, "squareOnly": 1, "mipmap": 0,
                          "maxTextureWidth": 2048, "maxTextureHeight": 1024}, numbers)
        # Numbers are not quoted; only the fields that need it are.
        self.assertIn(',"Card, ""Pro"" Edition",pro.dll,', out)
        self.assertIn(",7,1, Plain,plain.dll,", out)

    def test_csv_is_utf8_with_names_in_another_code_page_replaced(self):
        path = os.path.join(self.folder.name, "cp1252.txt")
        with open(path, "wb") as f:
            f.write(QUOTED.replace("Plain", "Karte \xfcber").encode("cp1252"))
        status, _, _ = run("csv", path)
        self.assertEqual(0, status)
        out = subprocess.run([READER, "csv", path], capture_output=True).stdout.decode("utf-8")
        rows = list(csv.DictReader(io.StringIO(out, newline="")))
        self.assertEqual(" Karte \ufffdber", rows[1]["adapterDescription"])

    def test_json_lines_hold_one_document_a_report(self):
        status, out, err = run("json", *self.files)
        self.assertEqual((0, ""), (status, err))
        lines = out.splitlines()
        self.assertEqual(len(self.files), len(lines))
        documents = [json.loads(line) for line in lines]
        self.assertEqual(self.files, [d["file"] for d in documents])
        counted = collections.Counter()
        for d in documents:
            self.assertEqual("capscout-report", d["schema"])
            for c in d["candidates"]:
                counted[(d["file"], c["ordinal"], c["deviceType"])] += 1
        self.assertEqual(self.counts, dict(counted))
        # The same document as for the report alone, but for its file.
        status, alone, _ = run("json", self.files[0])
        single = json.loads(alone)
        self.assertNotIn("file", single)
        del documents[0]["file"]
        self.assertEqual(single, documents[0])

    def test_a_bad_file_among_several_is_told_and_the_rest_are_read(self):
        missing = os.path.join(self.folder.name, "missing.txt")
        for command in ("csv", "json", "summary"):
            with self.subTest(command=command):
                status, out, err = run(command, self.files[0], missing, self.files[1])
                self.assertEqual(2, status)
                self.assertEqual(f"capscout-report: {missing}: No such file or directory\n", err)
                self.assertIn("wine-vertex-shader-1", out)


if __name__ == "__main__":
    READER, CORPUS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
