#!/usr/bin/env bash
# Pictures of the pivot workbooks as LibreOffice prints them: the demo company, the pivot kinds run on
# it, each workbook's Pivot sheet (and one Data sheet) printed to PDF, the first page of each turned
# into a small PNG in this folder, and the page count of each Pivot sheet on standard output.
# Usage: tools/screenshots/pivot-workbooks.sh [BUILD_DIR]   (needs soffice, pdftoppm, /usr/bin/python3)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target tarnotable templates -j2 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
profile="-env:UserInstallation=file://$work/profile"

# Only one sheet printed: the other is hidden (a hidden sheet still feeds the pivot).
only_sheet() {  # only_sheet IN.xlsx OUT.xlsx SHEET
  /usr/bin/python3 - "$1" "$2" "$3" <<'EOF'
import re, sys, zipfile
source, target, keep = sys.argv[1:4]
zin = zipfile.ZipFile(source)
zout = zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED)
for item in zin.infolist():
    data = zin.read(item.filename)
    if item.filename == "xl/workbook.xml":
        names = re.findall(rb'<sheet name="([^"]+)"', data)
        for index, name in enumerate(names):
            if name.decode() != keep:
                data = data.replace(b'<sheet name="' + name + b'"', b'<sheet name="' + name + b'" state="hidden"')
            else:
                data = re.sub(rb'activeTab="\d+"', b'activeTab="%d"' % index, data)
    zout.writestr(item, data)
zout.close()
EOF
}

"$build/bin/tarnotable" demo --dir "$work/demo" >/dev/null 2>&1
analysis="$(find "$work/demo/REPORTS" -name 'Payroll Analysis Report.xlsx' | head -n 1)"
only_sheet "$analysis" "$work/demo-analysis.xlsx" Pivot
for kind in 1 4 7; do
  from=202512
  extra=()
  [ "$kind" = 4 ] && from=202510
  [ "$kind" = 7 ] && extra=(--cost-centre)
  "$build/bin/tarnotable" run --db "$work/demo/company.db" --user ADMIN --year 2025 --month 12 \
    --company "Lion City Precision Engineering Pte Ltd" --from "$from" \
    --to 202512 --kind "$kind" "${extra[@]}" --reports-root "$work/kind$kind" >/dev/null 2>&1
  only_sheet "$(find "$work/kind$kind" -name '*.xlsx' | head -n 1)" "$work/pivot-kind$kind.xlsx" Pivot
done
only_sheet "$(find "$work/kind1" -name '*.xlsx' | head -n 1)" "$work/data-kind1.xlsx" Data

cd "$work"
soffice "$profile" --headless --convert-to pdf --outdir "$work" demo-analysis.xlsx pivot-kind*.xlsx >/dev/null 2>&1
soffice "$profile" --headless --convert-to 'pdf:calc_pdf_Export:{"PageRange":{"type":"string","value":"1"}}' \
  --outdir "$work" data-kind1.xlsx >/dev/null 2>&1
for pdf in demo-analysis pivot-kind1 pivot-kind4 pivot-kind7 data-kind1; do
  [ -f "$pdf.pdf" ] || { echo "LibreOffice wrote no $pdf.pdf" >&2; exit 1; }
  echo "$pdf: $(pdfinfo "$pdf.pdf" | awk '/^Pages:/ {print $2}') pages"
done
for pdf in demo-analysis pivot-kind4 pivot-kind7 data-kind1; do
  pdftoppm -r 60 -f 1 -l 1 -singlefile -png "$pdf.pdf" "$here/workbook-$pdf"
done
ls -l "$here"/workbook-*.png
