"""Structural checks of a saved pivot workbook, run by the output tests with /usr/bin/python3.

Usage: PivotWorkbookCheck.py WORKBOOK.xlsx [TITLE [PIVOT.csv]]
Prints one JSON object: the problems found (empty when the package is sound), the data range of
"SourceRange", the number of its rows below the header that hold a value in the first column, the
active sheet, whether openpyxl loads the file, and whether some cell holds exactly TITLE.
For the pivot table on the "Pivot" sheet, read from the stored cells as a reader that does not refresh
pivot tables shows them: its grand total ("storedTotal", exact to four decimals), taken from the grand
total line, or, where the table has none, from the grand total column; every number cell of the
workbook without a number format of its own is a problem. The number formats of each pay item's
values, on the Pivot sheet ("pivotItemFormats") and on the data sheet ("dataItemFormats"), by the
item's description. With PIVOT.csv (the Pivot sheet as
LibreOffice computes it when it opens the file), every stored cell is compared with LibreOffice's.
"""
import csv
import json
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ET
from decimal import Decimal

NS = {
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "pr": "http://schemas.openxmlformats.org/package/2006/relationships",
    "ct": "http://schemas.openxmlformats.org/package/2006/content-types",
}
REL_ID = "{%s}id" % NS["r"]


def rels_of(part):
    folder, name = posixpath.split(part)
    return posixpath.join(folder, "_rels", name + ".rels")


def relationships(zf, part):
    """Id -> (type, resolved target) of a part's relationships."""
    path = rels_of(part)
    if path not in zf.namelist():
        return {}
    result = {}
    for rel in ET.fromstring(zf.read(path)).findall("pr:Relationship", NS):
        if rel.get("TargetMode") == "External":
            continue
        target = rel.get("Target")
        if target.startswith("/"):
            resolved = target[1:]
        else:
            resolved = posixpath.normpath(posixpath.join(posixpath.dirname(part), target))
        result[rel.get("Id")] = (rel.get("Type"), resolved)
    return result


def exact(value):
    return Decimal(repr(value)).quantize(Decimal("0.0001"))


def table_geometry(table):
    """The pivot table's first and last column and row, its first value column and first data row."""
    match = re.fullmatch(r"\$?([A-Z]+)\$?(\d+):\$?([A-Z]+)\$?(\d+)", table["ref"])
    first_col, first_row = openpyxl_col(match.group(1)), int(match.group(2))
    last_col, last_row = openpyxl_col(match.group(3)), int(match.group(4))
    return (first_col, first_row, last_col, last_row,
            first_col + table["firstDataCol"], first_row + table["firstDataRow"])


def stored_pivot(ws, table, problems):
    """The grand total of the table from the stored cells, exactly."""
    first_col, first_row, last_col, last_row, value_col, data_row = table_geometry(table)
    result = {"pivotRef": table["ref"], "pivotLines": last_row - data_row + 1}
    if result["pivotLines"] != table["rowItems"]:
        problems.append("the pivot shows %d lines, its definition lists %d" % (result["pivotLines"], table["rowItems"]))
    numbers = lambda cells: [c.value for c in cells if isinstance(c.value, (int, float))]
    if table["rowGrandTotals"]:
        label = ws.cell(row=last_row, column=first_col).value
        result["grandTotalLine"] = label
        cells = [ws.cell(row=last_row, column=c) for c in range(value_col, last_col + 1)]
        result["storedTotal"] = str(sum((exact(v) for v in numbers(cells)), Decimal("0")))
    elif table["colGrandTotals"]:
        result["grandTotalColumn"] = ws.cell(row=data_row - 1, column=last_col).value
        cells = [ws.cell(row=r, column=last_col) for r in range(data_row, last_row + 1)]
        result["storedTotal"] = str(sum((exact(v) for v in numbers(cells)), Decimal("0")))
    return result


def pivot_item_formats(ws, table):
    """Pay item label -> the distinct number formats of its value cells on the stored Pivot sheet:
    the column below it where the pay items are columns (down to the line of column totals), the
    line beside it where they are lines (across to the grand total column)."""
    first_col, first_row, last_col, last_row, value_col, data_row = table_geometry(table)
    formats = {}
    header = ws.cell(row=first_row, column=value_col).value
    if header == "DESCRIPTION":  # pay items across
        for c in range(value_col, last_col + 1):
            label = ws.cell(row=data_row - 1, column=c).value
            cells = [ws.cell(row=r, column=c) for r in range(data_row, last_row + 1)]
            formats[label] = sorted({x.number_format for x in cells if isinstance(x.value, (int, float))})
    else:  # pay items down the first column
        for r in range(data_row, last_row + 1):
            label = ws.cell(row=r, column=first_col).value
            cells = [ws.cell(row=r, column=c) for c in range(value_col, last_col + 1)]
            formats[label] = sorted({x.number_format for x in cells if isinstance(x.value, (int, float))})
    return formats


def data_item_formats(ws, header_row, rows):
    """DESCRIPTION -> the distinct number formats of its AMOUNT and YTDAMOUNT cells on the data sheet."""
    columns = {ws.cell(row=header_row, column=c).value: c for c in range(1, ws.max_column + 1)}
    formats = {}
    if "DESCRIPTION" not in columns:
        return formats
    for r in range(header_row + 1, header_row + rows):
        label = ws.cell(row=r, column=columns["DESCRIPTION"]).value
        for name in ("AMOUNT", "YTDAMOUNT"):
            cell = ws.cell(row=r, column=columns.get(name, 0) or 1)
            if name in columns and isinstance(cell.value, (int, float)):
                formats.setdefault(label, set()).add(cell.number_format)
    return {label: sorted(found) for label, found in formats.items()}


def compare_with_csv(ws, csv_path, report, problems):
    """Every cell of the Pivot sheet against LibreOffice's own computation of it."""
    with open(csv_path, newline="", encoding="utf-8") as f:
        computed = list(csv.reader(f))
    stored = [list(r) for r in ws.iter_rows(values_only=True)]
    mismatches = []
    compared = 0

    def same(a, b):
        if a is None or a == "":
            return b == ""
        if isinstance(a, (int, float)):
            try:
                return exact(a) == exact(float(b))
            except ValueError:
                return False
        # The two suites name the totals differently: "Grand Total" and "Total Result" for the
        # table, "X Total" and "X Result" for the group of item X.
        if a == "Grand Total" and b == "Total Result":
            return True
        if isinstance(a, str) and a.endswith(" Total") and b == a[:-len("Total")] + "Result":
            return True
        return str(a) == b

    for r in range(max(len(stored), len(computed))):
        ours = stored[r] if r < len(stored) else []
        theirs = computed[r] if r < len(computed) else []
        for c in range(max(len(ours), len(theirs))):
            a = ours[c] if c < len(ours) else None
            b = theirs[c] if c < len(theirs) else ""
            if a in (None, "") and b == "":
                continue
            compared += 1
            if not same(a, b):
                mismatches.append("R%dC%d stored %r, LibreOffice %r" % (r + 1, c + 1, a, b))
    report["csvCompared"] = compared
    report["csvMismatches"] = len(mismatches)
    for m in mismatches[:10]:
        problems.append("Pivot sheet differs from LibreOffice's computation: " + m)


def check(path, title=None, csv_path=None):
    problems = []
    report = {"problems": problems}
    zf = zipfile.ZipFile(path)
    names = set(zf.namelist())

    # Content types name every part, and name no missing part.
    types = ET.fromstring(zf.read("[Content_Types].xml"))
    defaults = {d.get("Extension").lower() for d in types.findall("ct:Default", NS)}
    overrides = {o.get("PartName").lstrip("/") for o in types.findall("ct:Override", NS)}
    for name in names:
        if name == "[Content_Types].xml" or name.endswith("/"):
            continue
        if name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
            problems.append("no content type for part %s" % name)
    for name in overrides - names:
        problems.append("content type for missing part %s" % name)

    # Every relationship target exists.
    for rels in [n for n in names if n.endswith(".rels")]:
        source = posixpath.join(posixpath.dirname(posixpath.dirname(rels)), posixpath.basename(rels)[:-5])
        if rels == "_rels/.rels":
            source = ""
        for rid, (rtype, target) in relationships(zf, source).items():
            if target not in names:
                problems.append("%s: relationship %s points at missing part %s" % (rels, rid, target))

    # Sheets and the active one.
    workbook = ET.fromstring(zf.read("xl/workbook.xml"))
    wb_rels = relationships(zf, "xl/workbook.xml")
    sheets = [(s.get("name"), wb_rels.get(s.get(REL_ID), (None, None))[1])
              for s in workbook.findall("m:sheets/m:sheet", NS)]
    view = workbook.find("m:bookViews/m:workbookView", NS)
    active = int(view.get("activeTab", "0")) if view is not None else 0
    report["activeSheet"] = sheets[active][0] if active < len(sheets) else None
    if report["activeSheet"] != "Pivot":
        problems.append("active sheet is %s, not Pivot" % report["activeSheet"])

    # "SourceRange" and the rows it covers.
    source = None
    for dn in workbook.findall("m:definedNames/m:definedName", NS):
        if dn.get("name", "").lower() == "sourcerange" and dn.get("localSheetId") is None:
            source = dn.text
    report["sourceRange"] = source
    match = re.fullmatch(r"'?(.+?)'?!\$?([A-Z]+)\$?(\d+):\$?([A-Z]+)\$?(\d+)", source or "")
    if not match:
        problems.append("SourceRange is missing or not a range: %r" % source)
    else:
        sheet_name, first_col, first_row, _, last_row = match.groups()
        report["rangeRows"] = int(last_row) - int(first_row) + 1
        report["rangeFirstRow"] = int(first_row)
        report["rangeSheet"] = sheet_name

    # Pivot caches: source, records, field items within the shared items.
    for cache in workbook.findall("m:pivotCaches/m:pivotCache", NS):
        cache_part = wb_rels.get(cache.get(REL_ID), (None, None))[1]
        if cache_part not in names:
            problems.append("pivot cache part %s is missing" % cache_part)
            continue
        definition = ET.fromstring(zf.read(cache_part))
        ws_source = definition.find("m:cacheSource/m:worksheetSource", NS)
        if ws_source is None or ws_source.get("name") != "SourceRange":
            problems.append("%s: cache source is not SourceRange" % cache_part)
        report.setdefault("refreshOnLoad", []).append(definition.get("refreshOnLoad"))
        shared_counts = []
        for field in definition.findall("m:cacheFields/m:cacheField", NS):
            items = field.find("m:sharedItems", NS)
            shared_counts.append(0 if items is None else len(list(items)))
        report.setdefault("cacheFieldCounts", []).append(len(shared_counts))
        cache_id = cache.get("cacheId")
        # Pivot tables that use this cache.
        for name in names:
            if not re.fullmatch(r"xl/pivotTables/[^/]+\.xml", name):
                continue
            table = ET.fromstring(zf.read(name))
            if table.get("cacheId") != cache_id:
                continue
            fields = table.findall("m:pivotFields/m:pivotField", NS)
            if len(fields) != len(shared_counts):
                problems.append("%s: %d pivot fields for %d cache fields" % (name, len(fields), len(shared_counts)))
            for index, field in enumerate(fields):
                for item in field.findall("m:items/m:item", NS):
                    x = item.get("x")
                    if x is not None and index < len(shared_counts) and int(x) >= shared_counts[index]:
                        problems.append("%s: field %d item x=%s has no shared item" % (name, index, x))

    # The pivot tables of the Pivot sheet: their location and grand totals as the definition states.
    pivot_sheet_part = dict(sheets).get("Pivot")
    tables = []
    if pivot_sheet_part:
        for rid, (rtype, target) in relationships(zf, pivot_sheet_part).items():
            if rtype.endswith("/pivotTable") and target in names:
                table = ET.fromstring(zf.read(target))
                location = table.find("m:location", NS)
                tables.append({
                    "ref": location.get("ref"),
                    "firstDataRow": int(location.get("firstDataRow", "1")),
                    "firstDataCol": int(location.get("firstDataCol", "1")),
                    "rowGrandTotals": table.get("rowGrandTotals", "1") not in ("0", "false"),
                    "colGrandTotals": table.get("colGrandTotals", "1") not in ("0", "false"),
                    "rowItems": int(table.find("m:rowItems", NS).get("count", "0"))
                    if table.find("m:rowItems", NS) is not None else 0,
                })
    report["pivotTables"] = len(tables)

    # openpyxl must load it, and the data rows are counted through it.
    try:
        import openpyxl
        global openpyxl_col
        openpyxl_col = openpyxl.utils.column_index_from_string
        book = openpyxl.load_workbook(path)
        report["openpyxl"] = "ok"
        if match:
            ws = book[report["rangeSheet"]]
            first = report["rangeFirstRow"]
            col = openpyxl.utils.column_index_from_string(match.group(2))
            last = first + report["rangeRows"] - 1
            report["filledRows"] = sum(1 for r in range(first + 1, last + 1)
                                       if ws.cell(row=r, column=col).value not in (None, ""))
        if title is not None:
            report["titleFound"] = any(cell.value == title for sheet in book.worksheets
                                       for row in sheet.iter_rows() for cell in row)
        # Every number shown with a format of its own: amounts, dates, counts.
        unformatted = []
        for sheet in book.worksheets:
            for row in sheet.iter_rows():
                for cell in row:
                    if isinstance(cell.value, (int, float)) and not isinstance(cell.value, bool) \
                            and cell.number_format == "General":
                        unformatted.append("%s!%s" % (sheet.title, cell.coordinate))
        report["unformattedNumbers"] = len(unformatted)
        for where in unformatted[:5]:
            problems.append("number without a number format in %s" % where)
        if tables:
            report.update(stored_pivot(book["Pivot"], tables[0], problems))
            report["pivotItemFormats"] = pivot_item_formats(book["Pivot"], tables[0])
        if match:
            report["dataItemFormats"] = data_item_formats(book[report["rangeSheet"]], report["rangeFirstRow"],
                                                          report["rangeRows"])
        if csv_path:
            compare_with_csv(book["Pivot"], csv_path, report, problems)
    except Exception as error:  # noqa: BLE001 - any failure to load is the finding
        report["openpyxl"] = "%s: %s" % (type(error).__name__, error)
        problems.append("openpyxl cannot load the workbook: %s" % error)
    return report


if __name__ == "__main__":
    try:
        print(json.dumps(check(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None,
                               sys.argv[3] if len(sys.argv) > 3 else None), default=str))
    except Exception as error:  # noqa: BLE001
        print(json.dumps({"problems": ["cannot read %s: %s" % (sys.argv[1], error)]}))
