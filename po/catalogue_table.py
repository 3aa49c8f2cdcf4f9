#!/usr/bin/env python3
"""Writes a catalogue (a .po file) as a C++ table, for the Windows build of
qvpics-cli, which has no gettext: catalogue_table.py LANGUAGE PO OUT.

The table lists {english, english plural or nullptr, translation} for every
translated text; a text with plural forms gives its first form, which is
the only one of the languages that have one form (zh_CN).
"""

import sys


def unquote(text):
    out = []
    i = 1
    while i < len(text) - 1:
        c = text[i]
        if c == "\\":
            i += 1
            c = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}.get(text[i], text[i])
        out.append(c)
        i += 1
    return "".join(out)


def entries(path):
    """(msgid, msgid_plural or None, first msgstr) for each entry."""
    current = {}
    key = None
    found = []

    def flush():
        if "msgid" in current and current["msgid"]:
            found.append((current["msgid"], current.get("msgid_plural"),
                          current.get("msgstr", current.get("msgstr[0]", ""))))
        current.clear()

    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                if not line:
                    flush()
                    key = None
                continue
            if line.startswith('"'):
                current[key] += unquote(line)
                continue
            key, _, rest = line.partition(" ")
            if key == "msgid" and "msgid" in current:
                flush()
            current[key] = unquote(rest)
    flush()
    return found


def literal(text):
    out = ['"']
    for b in text.encode("utf-8"):
        c = chr(b)
        if c in '"\\':
            out.append("\\" + c)
        elif b < 0x20 or b >= 0x7F:
            out.append("\\%03o" % b)  # octal: it cannot run into the next byte
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def main():
    language, po, out = sys.argv[1:4]
    rows = [e for e in entries(po) if e[2]]
    name = "kCatalogue_" + language.replace("-", "_")
    lines = ["// The %s catalogue of qvpics-cli, made from %s by po/catalogue_table.py." %
             (language, po.rsplit("/", 1)[-1]),
             "static const CatalogueEntry %s[] = {" % name]
    for english, plural, translation in rows:
        lines.append("    {%s, %s, %s}," % (literal(english),
                                            literal(plural) if plural else "nullptr",
                                            literal(translation)))
    lines.append("};")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
