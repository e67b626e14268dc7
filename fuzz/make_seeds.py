#!/usr/bin/python3
"""Seeds for the fuzz targets.

make_seeds.py RPT_FOLDER OUT_FOLDER writes OUT_FOLDER/template/ (each workbook of RPT_FOLDER as it
is, and as the list of parts that fuzz_template_open packs itself) and OUT_FOLDER/numbers/ (amounts,
numbers and texts of the kinds the payroll tables hold).
"""
import pathlib
import sys
import zipfile


def parts_form(path):
    with zipfile.ZipFile(path) as package:
        pieces = [info.filename.encode() + b"\n" + package.read(info) for info in package.infolist()]
    return b"\n@@@\n".join(pieces)


def main():
    rpt, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    (out / "template").mkdir(parents=True, exist_ok=True)
    (out / "numbers").mkdir(parents=True, exist_ok=True)
    for workbook in sorted(rpt.glob("*.XLSX")) + sorted(rpt.glob("*.xlsx")):
        (out / "template" / (workbook.stem + ".zip")).write_bytes(workbook.read_bytes())
        (out / "template" / (workbook.stem + ".parts")).write_bytes(parts_form(workbook))
    texts = ["1234.5", "-0.0001", "12", "+3", "  7.25 ", "1e+20", "922337203685477.5807", "-.5", "abc",
             "=1+2", "-2+3|4", "@SUM(A1)", "\t=1", "CPF, EMPLOYER\x1e5\" PIPE\x1e", "Caf\u00e9 \u20ac \u674e",
             "nan", "-inf", "0x1F", "1,234.50", "202503|202412"]
    for i, text in enumerate(texts):
        (out / "numbers" / f"seed{i:02}").write_bytes(text.encode("utf-8"))


if __name__ == "__main__":
    main()
