#!/usr/bin/env bash
# Renders the first pages of the demo's year-to-date and variance workbooks and of a company summary
# (kind 4) run through LibreOffice (PDF, then pdftoppm) into this folder: mapped-*.png, chart-*.png,
# reconciliation-*.png.
# Usage: tools/screenshots/workbooks.sh [BUILD_DIR]   (needs soffice and poppler-utils)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bin/tarnotable" demo --dir "$work/demo" >/dev/null
"$build/bin/tarnotable" run --db "$work/demo/company.db" --user ADMIN --year 2025 --month 12 \
  --company "Lion City Precision Engineering" --reports-root "$work/k4" --from 202507 --to 202512 --kind 4 >/dev/null
mkdir -p "$work/pdf"
cp "$work"/demo/REPORTS/*/1/"YTD Payroll Report .xlsx" "$work/pdf/ytd.xlsx"
cp "$work"/demo/REPORTS/*/1/*"Vs"*"Variance Report.xlsx" "$work/pdf/variance.xlsx"
cp "$work"/k4/*/0/"Payroll Analysis Report (Summary).xlsx" "$work/pdf/summary.xlsx"
soffice "-env:UserInstallation=file://$work/profile" --headless --convert-to pdf --outdir "$work/pdf" \
  "$work/pdf/ytd.xlsx" "$work/pdf/variance.xlsx" "$work/pdf/summary.xlsx" >/dev/null 2>&1
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
# The first page on which a text appears.
page_with() {
  local n; n=$(pages "$1")
  for ((p = 1; p <= n; p++)); do
    if pdftotext -f "$p" -l "$p" "$1" - | grep -q "$2"; then echo "$p"; return; fi
  done
}
shot() {  # PDF PAGE NAME
  pdftoppm -r 60 -png -singlefile -f "$2" -l "$2" "$1" "$here/$3"
}
v="$work/pdf/variance.pdf"
shot "$work/pdf/ytd.pdf" 1 mapped-ytd-first-page
shot "$v" "$(page_with "$v" 'Variance due to:')" mapped-variance-totals
shot "$v" "$(page_with "$v" 'Totals per pay item')" mapped-variance-summary
shot "$v" "$(page_with "$v" 'Largest differences by pay item')" chart-variance
# The reconciliation sheet: people, the money bridges and the waterfall chart of gross pay.
pdftoppm -r 90 -png -singlefile -f "$(page_with "$v" 'Money bridge')" -l "$(page_with "$v" 'Money bridge')" \
  "$v" "$here/reconciliation-bridge"
shot "$work/pdf/summary.pdf" "$(pages "$work/pdf/summary.pdf")" chart-summary
ls -l "$here"/mapped-*.png "$here"/chart-*.png "$here"/reconciliation-*.png
