#!/usr/bin/env python3
"""A capscout-fleet answer as CSV, read back by Python's own csv module and checked against the
same answer as text: every row of the text stands in the CSV with the same values, and nothing
else does. Exits 1 with each difference on standard error.

    csv_against_text.py list|coverage|requirements|machines CSV_FILE TEXT_FILE
"""
import collections
import csv
import re
import sys

# The breakdowns as the text titles them and as the CSV names them.
BREAKDOWNS = {
    "highest vertex shader": "vertexShader",
    "highest pixel shader": "pixelShader",
    "device type": "deviceTypes",
    "display / back buffer / vertex processing": "cells",
    "adapter and driver": "adapters",
}


def read_csv(path):
    with open(path, "rb") as f:
        raw = f.read()
    # RFC 4180: every record ends in CRLF (no field of these answers holds a line end).
    if raw.replace(b"\r\n", b"").count(b"\n") or not raw.endswith(b"\r\n"):
        raise AssertionError("a record does not end in CRLF")
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    header, body = rows[0], rows[1:]
    for row in body:
        if len(row) != len(header):
            raise AssertionError(f"a row of {len(row)} fields under a header of {len(header)}: {row}")
    return [dict(zip(header, row)) for row in body]


def cells(line):
    """A text table's row: its columns stand two or more spaces apart."""
    return re.split(r"  +", line.strip())


def tables(text):
    """Each table of the text as (header, rows): the lines of columns up to a blank line, the
    first of them its header; a heading before it and a note after it are not the table's."""
    found = []
    for block in text.split("\n\n"):
        lines = [line for line in block.split("\n") if line.strip()]
        while lines and "  " not in lines[0]:
            lines.pop(0)
        if len(lines) >= 2:
            found.append((cells(lines[0]), [cells(line) for line in lines[1:] if "  " in line]))
    return found


def percent(row):
    return f"{100 * float(row['share']):.1f}%"


def check_list(rows, text):
    machines = collections.OrderedDict()
    for row in rows:
        # The text marks a machine whose reports are of more than one identity.
        name = row["machine"] + (" (!)" if row["identityChanges"] != "0" else "")
        machine = machines.setdefault(name, {"date": row["date"], "reports": row["reports"], "adapters": []})
        if row["adapter"]:
            machine["adapters"].append(f"{row['adapter']}: '{row['adapterDescription']}' {row['adapterDriver']}")
    (header, text_rows), = tables(text)
    assert header == ["machine", "date", "reports", "adapters of the current report"], header
    shown = [[name, m["date"], m["reports"], ", ".join(m["adapters"]) or "(no adapter listed)"]
             for name, m in machines.items()]
    assert shown == text_rows, f"CSV {shown}\ntext {text_rows}"
    reports = sum(int(m["reports"]) for m in machines.values())
    assert f"{len(machines)} machines, {reports} reports" in text, text


def check_coverage(rows, text):
    from_csv = collections.defaultdict(list)
    for row in rows:
        from_csv[row["breakdown"]].append([row["value"], row["count"], percent(row)])
    from_text = {}
    for header, text_rows in tables(text):
        from_text[BREAKDOWNS[header[0]]] = [row[:3] for row in text_rows]
    assert dict(from_csv) == from_text, f"CSV {dict(from_csv)}\ntext {from_text}"


def check_requirements(rows, text):
    by_kind = collections.defaultdict(list)
    for row in rows:
        by_kind[row["kind"]].append(row)
    summary, adapters, missed = tables(text)
    expected = [["meet them", by_kind["meet"][0]["count"], percent(by_kind["meet"][0])],
                ["miss them", by_kind["miss"][0]["count"], percent(by_kind["miss"][0])]]
    assert [row for row in summary[1] if not row[0].startswith("of which")] == expected, summary
    assert adapters[1] == [[f"'{r['adapterDescription']}' {r['adapterDriver']}", r["total"], r["count"], percent(r)]
                           for r in by_kind["adapter"]], adapters
    shown = [[r["requirement"], r["count"], percent(r)] for r in by_kind["missedRequirement"]]
    none = by_kind["noCandidate"][0]
    if none["count"] != "0":
        shown.append(["(no candidate at all)", none["count"], percent(none)])
    assert missed[1] == shown, f"CSV {shown}\ntext {missed[1]}"
    left = by_kind["referenceLeftOut"][0]["count"]
    assert (left == "0") == ("REF candidates left out" not in text), text
    if left != "0":
        assert f"REF candidates left out on {left} machine" in text, text


def check_machines(rows, text):
    meeting, missing = tables(text)
    assert [[r["machine"], r["date"], r["where"]] for r in rows if r["meets"] == "1"] == meeting[1], meeting
    assert [[r["machine"], r["date"], r["where"]] for r in rows if r["meets"] == "0"] == missing[1], missing
    for r in rows:
        assert (r["meets"] == "1") == (r["missed"] == ""), r


CHECKS = {"list": check_list, "coverage": check_coverage, "requirements": check_requirements,
          "machines": check_machines}


def main():
    kind, csv_file, text_file = sys.argv[1:]
    with open(text_file, encoding="utf-8") as f:
        text = f.read()
    try:
        rows = read_csv(csv_file)
        if not rows:
            raise AssertionError("the CSV holds no row")
        CHECKS[kind](rows, text)
    except (AssertionError, csv.Error) as trouble:
        print(f"{kind}: {trouble}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
