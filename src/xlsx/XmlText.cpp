// Conversions between pugixml documents and Qt texts shared by every part of the package.
#include "xlsx/XmlText.h"

#include <charconv>
#include <cstring>

#include "base/Errors.h"

namespace tarno::xlsx {

// load_buffer replaces whatever doc held. parse_ws_pcdata_single keeps a text made only of
// whitespace, such as a cell text " ". parse_declaration keeps the declaration node so
// SerializeXml writes it back. The error gives pugixml's description and the byte offset.
void ParseXml(pugi::xml_document& doc, const QByteArray& xml, const QString& partName) {
  const pugi::xml_parse_result result =
      doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()),
                      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_declaration);
  if (!result) {
    throw OutputError(QStringLiteral("The workbook part %1 is not well-formed XML (%2 at offset %3).")
                          .arg(partName, QString::fromUtf8(result.description()))
                          .arg(result.offset));
  }
}

namespace {
// Adapts pugixml's writer interface to appending to a QByteArray; out must be set before saving.
struct ByteArrayWriter : pugi::xml_writer {
  QByteArray* out;
  void write(const void* data, size_t size) override {
    out->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
  }
};
}  // namespace

QByteArray SerializeXml(const pugi::xml_document& doc) {
  QByteArray out;
  ByteArrayWriter writer;
  writer.out = &out;
  // A kept declaration is written back by pugixml itself. Otherwise one is prepended and pugixml's
  // own is suppressed, so the output holds exactly one. format_raw adds no indentation.
  const bool hasDeclaration = doc.first_child().type() == pugi::node_declaration;
  if (!hasDeclaration) out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
  doc.save(writer, "", pugi::format_raw | (hasDeclaration ? 0u : pugi::format_no_declaration),
           pugi::encoding_utf8);
  return out;
}

void SetAttribute(pugi::xml_node node, const char* name, const QString& value) {
  // Reusing an existing attribute avoids a duplicate attribute, which XML does not allow.
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value.toUtf8().constData());
}

void SetAttribute(pugi::xml_node node, const char* name, long long value) {
  pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) attribute = node.append_attribute(name);
  attribute.set_value(value);
}

const char* LocalName(const pugi::xml_node& node) {
  const char* name = node.name();
  // Only the part after the first colon counts, e.g. "x:c" gives "c".
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node Child(const pugi::xml_node& node, const char* localName) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    // Only element children are compared, and by local name, so the prefix does not matter; the
    // first match wins.
    if (child.type() == pugi::node_element && std::strcmp(LocalName(child), localName) == 0) return child;
  }
  return {};
}

void AppendEscaped(std::string& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();  // lone surrogates become U+FFFD here
  AppendEscaped(out, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void AppendEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    // Bytes of multi-byte UTF-8 characters are at least 0x80 as unsigned char, so the check below
    // passes them through unchanged.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters other than tab and line ends are not allowed in XML 1.0: dropped.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
}

void AppendDouble(std::string& out, double value) {
  char buffer[32];
  // to_chars without a format writes the shortest text that reads back as the same double, always
  // with a point; 32 bytes hold any double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void AppendInteger(std::string& out, long long value) {
  char buffer[24];
  // 24 bytes hold the 19 digits and sign of any long long.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace tarno::xlsx
