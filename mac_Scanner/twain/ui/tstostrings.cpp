// tstostrings TABLE.ts OUT.strings: writes the translations of a Linguist
// table as a string table of the data source's bundle ("key" = "text";),
// UTF-8. The Linguist tables are where the texts are kept and translated;
// the bundle's tables are what the data source reads at run time. A message
// without a translation is left out, so the key's fallback applies.
#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

QString Quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tstostrings TABLE.ts OUT.strings\n");
        return 1;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tstostrings: cannot read %s\n", argv[1]);
        return 1;
    }
    QXmlStreamReader xml(&in);
    QString out = QStringLiteral("/* Generated from %1: edit that table. */\n\n")
                      .arg(QString::fromLocal8Bit(argv[1]).section(QLatin1Char('/'), -3));
    QString source, translation;
    bool translated = false;
    int entries = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("message")) {
            source.clear();
            translation.clear();
            translated = false;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            translation = xml.readElementText();
            translated = type.isEmpty() && !translation.isEmpty();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message") && translated) {
            out += Quoted(source) + QStringLiteral(" = ") + Quoted(translation) +
                   QStringLiteral(";\n");
            ++entries;
        }
    }
    if (xml.hasError() || entries == 0) {
        std::fprintf(stderr, "tstostrings: %s: %s\n", argv[1],
                     xml.hasError() ? qPrintable(xml.errorString()) : "no translations");
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out.toUtf8()) < 0 ||
        !file.flush()) {
        std::fprintf(stderr, "tstostrings: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
