"""Tokens of EXPRESS schema text (ISO 10303-11) for express_to_cpp.py."""

import re


class ExpressError(Exception):
    """A problem in the schema text, reported as file:line: message."""


# --------------------------------------------------------------------------
# Tokens

TOKEN_PATTERN = re.compile(
    r"""
      (?P<space>\s+)
    | (?P<tail>--[^\n]*)
    | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
    | (?P<number>[0-9]+(?:\.[0-9]*)?(?:[eE][+-]?[0-9]+)?)
    | (?P<assign>:=)
    | (?P<symbol>[^\sA-Za-z0-9_'"])
    """,
    re.VERBOSE,
)


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind = kind  # "word", "number", "string", "symbol", "end"
        self.text = text
        self.line = line

    @property
    def upper(self):
        return self.text.upper()

    def __repr__(self):
        return "Token(%s, %r, %d)" % (self.kind, self.text, self.line)


def tokenize(text, path):
    """Splits schema text into tokens, dropping both forms of comment.

    Embedded remarks "(* ... *)" nest; a tail remark "--" runs to the end of
    the line. String literals are kept whole so that comment marks or ";"
    inside them are not taken for syntax.
    """
    tokens = []
    pos = 0
    line = 1
    length = len(text)
    while pos < length:
        if text.startswith("(*", pos):
            start_line = line
            depth = 0
            while True:
                if pos >= length:
                    raise ExpressError("%s:%d: comment is never closed" % (path, start_line))
                if text.startswith("(*", pos):
                    depth += 1
                    pos += 2
                elif text.startswith("*)", pos):
                    depth -= 1
                    pos += 2
                    if depth == 0:
                        break
                else:
                    if text[pos] == "\n":
                        line += 1
                    pos += 1
            continue
        char = text[pos]
        if char in "'\"":
            end = _string_end(text, pos, char)
            if end < 0:
                raise ExpressError("%s:%d: string literal is never closed" % (path, line))
            literal = text[pos:end]
            tokens.append(Token("string", literal, line))
            line += literal.count("\n")
            pos = end
            continue
        match = TOKEN_PATTERN.match(text, pos)
        kind = match.lastgroup
        value = match.group(kind)
        if kind not in ("space", "tail"):
            tokens.append(Token("symbol" if kind == "assign" else kind, value, line))
        line += value.count("\n")
        pos = match.end()
    tokens.append(Token("end", "", line))
    return tokens


def _string_end(text, start, quote):
    """Position just past the literal that starts at `start`, or -1.

    A simple string doubles its quote to hold one; an encoded string
    (double quotes) holds only hexadecimal digits.
    """
    pos = start + 1
    while True:
        pos = text.find(quote, pos)
        if pos < 0:
            return -1
        if quote == "'" and text.startswith("''", pos):
            pos += 2
            continue
        return pos + 1
