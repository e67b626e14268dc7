#!/bin/bash
# Validates every XML part of one .xlsx against the ECMA-376 transitional schemas (libxml2's xmllint,
# streaming, so large data sheets are fine). Needs: apt-get install libxml2-utils unzip.
# Usage: ooxml-validate.sh FILE.xlsx  -> "OK n parts" and exit 0, or the first errors of each bad part
# and exit 1. Schemas: $OOXML_XSD, else ../ooxml-xsd beside this folder (the output tests pass
# $TARNO_OOXML_XSD as OOXML_XSD).
set -u
here=$(cd "$(dirname "$0")" && pwd)
X=${OOXML_XSD:-$here/../ooxml-xsd}
f=${1:?usage: ooxml-validate.sh FILE.xlsx}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
unzip -qq -o "$f" -d "$tmp" 2>"$tmp/.unzip" || { echo "ERROR unzip: $(head -c 300 "$tmp/.unzip")"; exit 1; }
rm -f "$tmp/.unzip"
n=0 bad=0
while IFS= read -r -d '' p; do
  rel=${p#"$tmp"/}; n=$((n + 1)); head=$(head -c 4096 "$p")
  case "$rel" in
    '[Content_Types].xml') xsd=$X/opc-xsd/opc-contentTypes.xsd ;;
    *.rels) xsd=$X/opc-xsd/opc-relationships.xsd ;;
    *)
      case "$head" in
        *'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'*) xsd=$X/sml.xsd ;;
        *'/drawingml/2006/chart"'*) xsd=$X/dml-chart.xsd ;;
        *'/drawingml/2006/spreadsheetDrawing"'*) xsd=$X/dml-spreadsheetDrawing.xsd ;;
        *'/officeDocument/2006/extended-properties"'*) xsd=$X/shared-documentPropertiesExtended.xsd ;;
        *'<a:theme'*) xsd=$X/dml-main.xsd ;;
        *) xsd="" ;;   # core properties import remote schemas: well-formedness only
      esac ;;
  esac
  if [ -n "$xsd" ]; then out=$(xmllint --noout --stream --schema "$xsd" "$p" 2>&1)
  else out=$(xmllint --noout --stream "$p" 2>&1); fi
  if [ $? -ne 0 ]; then
    bad=$((bad + 1))
    printf '%s\n' "$out" | grep -v 'fails to validate$' | head -n 5 | sed "s|$tmp/||g; s|^|ERROR |" | cut -c1-600
  fi
done < <(find "$tmp" -type f \( -name '*.xml' -o -name '*.rels' \) -print0 | sort -z)
[ $bad -eq 0 ] && { echo "OK $n parts well-formed and schema-valid"; exit 0; }
echo "$bad of $n parts invalid"; exit 1
