#!/usr/bin/env python3
"""Turns an EXPRESS schema file into a C++ table that builds the schema.

The output is one translation unit of constant data: the declarations in
index order (ascending byte order of the upper-case names, across all kinds),
their parameter types, explicit and inverse attributes, subtype lists and
derived flags, all referring to each other by index. The hand-written builder
in schema_builder.cpp turns such a table into a schema_definition at run time,
so the generated code stays plain data that compiles fast however large the
schema is.

What the model cannot hold is read and passed over: WHERE and UNIQUE rules,
FUNCTION, PROCEDURE and RULE bodies, CONSTANT blocks, SUPERTYPE expressions,
width and precision specifications of simple types, OPTIONAL and UNIQUE on
aggregate elements, an entity's own derived attributes and the narrowed types
of redeclared explicit attributes. Constructs the model has no place for at all
(several supertypes, extensible or BASED_ON types, schema interfaces, bounds
given by expressions) stop the generator with an error that names the line.

Usage: express_to_cpp.py SCHEMA.exp OUTPUT.cpp --function NAME [--name SCHEMA]
Standard library only.
"""

import argparse
import os
import re
import sys
import tempfile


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


# --------------------------------------------------------------------------
# Parsed schema

SIMPLE_TYPES = ("BINARY", "BOOLEAN", "INTEGER", "LOGICAL", "NUMBER", "REAL", "STRING")
AGGREGATE_KINDS = ("ARRAY", "BAG", "LIST", "SET")
ENTITY_SECTIONS = ("DERIVE", "INVERSE", "UNIQUE", "WHERE", "END_ENTITY")


class Named:
    def __init__(self, name, line):
        self.name = name
        self.line = line


class Simple:
    def __init__(self, kind):
        self.kind = kind  # one of SIMPLE_TYPES


class Aggregate:
    def __init__(self, kind, bound1, bound2, element):
        self.kind = kind  # one of AGGREGATE_KINDS
        self.bound1 = bound1
        self.bound2 = bound2
        self.element = element


class Declaration:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.index = -1


class DefinedType(Declaration):
    def __init__(self, name, line, underlying):
        super().__init__(name, line)
        self.underlying = underlying


class SelectType(Declaration):
    def __init__(self, name, line, members):
        super().__init__(name, line)
        self.members = members  # [(name, line)]


class EnumerationType(Declaration):
    def __init__(self, name, line, items):
        super().__init__(name, line)
        self.items = items


class Attribute:
    def __init__(self, name, line, type_, optional):
        self.name = name
        self.line = line
        self.type = type_
        self.optional = optional


class Inverse:
    def __init__(self, name, line, kind, bound1, bound2, entity, attribute):
        self.name = name
        self.line = line
        self.kind = kind  # "SET" or "BAG"
        self.bound1 = bound1
        self.bound2 = bound2
        self.entity = entity
        self.attribute = attribute


class Entity(Declaration):
    def __init__(self, name, line):
        super().__init__(name, line)
        self.is_abstract = False
        self.supertype = None  # name until resolved, then Entity
        self.supertype_line = line
        self.attributes = []
        self.inverses = []
        self.redeclared_derived = []  # [(supertype name, attribute name, line)]
        self.subtypes = []
        self.derived = set()  # positions in all attributes

    def all_attributes(self):
        inherited = self.supertype.all_attributes() if self.supertype else []
        return inherited + self.attributes


class Schema:
    def __init__(self, name):
        self.name = name
        self.declarations = []


# --------------------------------------------------------------------------
# Parser

class Parser:
    def __init__(self, tokens, path):
        self.tokens = tokens
        self.path = path
        self.pos = 0

    # Token helpers

    def peek(self, offset=0):
        index = min(self.pos + offset, len(self.tokens) - 1)
        return self.tokens[index]

    def next(self):
        token = self.peek()
        if token.kind == "end":
            raise self.error(token, "unexpected end of file")
        self.pos += 1
        return token

    def error(self, token, message):
        return ExpressError("%s:%d: %s" % (self.path, token.line, message))

    def at_word(self, *words):
        token = self.peek()
        return token.kind == "word" and token.upper in words

    def at_symbol(self, symbol):
        token = self.peek()
        return token.kind == "symbol" and token.text == symbol

    def expect_word(self, *words):
        token = self.peek()
        if not self.at_word(*words):
            raise self.error(token, "expected %s, found %s" % (" or ".join(words), describe(token)))
        return self.next()

    def expect_symbol(self, symbol):
        token = self.peek()
        if not self.at_symbol(symbol):
            raise self.error(token, "expected '%s', found %s" % (symbol, describe(token)))
        return self.next()

    def expect_name(self):
        token = self.peek()
        if token.kind != "word":
            raise self.error(token, "expected a name, found %s" % describe(token))
        return self.next()

    def accept_word(self, word):
        if self.at_word(word):
            self.next()
            return True
        return False

    def accept_symbol(self, symbol):
        if self.at_symbol(symbol):
            self.next()
            return True
        return False

    def skip_until_word(self, *words):
        """Skips tokens up to (not including) the first of `words`."""
        start = self.peek()
        while not self.at_word(*words):
            if self.peek().kind == "end":
                raise self.error(start, "%s is never reached" % " or ".join(words))
            self.next()

    def skip_statement(self):
        """Skips an expression up to its ";" outside parentheses and brackets."""
        start = self.peek()
        depth = 0
        while True:
            token = self.peek()
            if token.kind == "end":
                raise self.error(start, "statement is never ended by ';'")
            self.next()
            if token.kind != "symbol":
                continue
            if token.text in "([{":
                depth += 1
            elif token.text in ")]}":
                depth -= 1
            elif token.text == ";" and depth <= 0:
                return

    def skip_balanced_parentheses(self):
        self.expect_symbol("(")
        depth = 1
        while depth > 0:
            token = self.next()
            if token.kind == "symbol" and token.text == "(":
                depth += 1
            elif token.kind == "symbol" and token.text == ")":
                depth -= 1

    # Schema

    def parse(self):
        self.expect_word("SCHEMA")
        schema = Schema(self.expect_name().text)
        if self.peek().kind == "string":  # schema version id
            self.next()
        self.expect_symbol(";")
        while True:
            token = self.peek()
            if token.kind != "word":
                raise self.error(token, "expected a declaration, found %s" % describe(token))
            keyword = token.upper
            if keyword == "END_SCHEMA":
                self.next()
                self.expect_symbol(";")
                break
            if keyword == "TYPE":
                schema.declarations.append(self.parse_type())
            elif keyword == "ENTITY":
                schema.declarations.append(self.parse_entity())
            elif keyword in ("FUNCTION", "PROCEDURE", "RULE"):
                self.skip_algorithm()
            elif keyword == "CONSTANT":
                self.skip_until_word("END_CONSTANT")
                self.next()
                self.expect_symbol(";")
            elif keyword == "SUBTYPE_CONSTRAINT":
                self.skip_until_word("END_SUBTYPE_CONSTRAINT")
                self.next()
                self.expect_symbol(";")
            elif keyword in ("USE", "REFERENCE"):
                raise self.error(token, "%s FROM other schemas is not supported" % keyword)
            else:
                raise self.error(token, "expected a declaration, found %s" % describe(token))
        if self.peek().kind != "end":
            raise self.error(self.peek(), "text after END_SCHEMA")
        return schema

    def skip_algorithm(self):
        """Skips a FUNCTION, PROCEDURE or RULE with the algorithms nested in it."""
        opening = self.next()
        closers = {"FUNCTION": "END_FUNCTION", "PROCEDURE": "END_PROCEDURE", "RULE": "END_RULE"}
        stack = [closers[opening.upper]]
        while stack:
            token = self.peek()
            if token.kind == "end":
                raise self.error(opening, "%s is never ended by %s" % (opening.upper, stack[0]))
            self.next()
            if token.kind != "word":
                continue
            if token.upper in closers:
                stack.append(closers[token.upper])
            elif token.upper in closers.values():
                if token.upper != stack[-1]:
                    raise self.error(token, "expected %s, found %s" % (stack[-1], token.text))
                stack.pop()
        self.expect_symbol(";")

    # TYPE

    def parse_type(self):
        self.expect_word("TYPE")
        name = self.expect_name()
        self.expect_symbol("=")
        if self.at_word("EXTENSIBLE", "GENERIC_ENTITY"):
            raise self.error(self.peek(), "extensible types are not supported")
        if self.accept_word("ENUMERATION"):
            self.expect_word("OF")
            declaration = EnumerationType(name.text, name.line, self.parse_name_list())
        elif self.accept_word("SELECT"):
            members = [(t.text, t.line) for t in self.parse_name_tokens()]
            declaration = SelectType(name.text, name.line, members)
        else:
            declaration = DefinedType(name.text, name.line, self.parse_type_spec())
        if self.at_word("BASED_ON"):
            raise self.error(self.peek(), "BASED_ON types are not supported")
        self.expect_symbol(";")
        self.skip_until_word("END_TYPE")  # domain rules
        self.next()
        self.expect_symbol(";")
        return declaration

    def parse_name_tokens(self):
        self.expect_symbol("(")
        names = [self.expect_name()]
        while self.accept_symbol(","):
            names.append(self.expect_name())
        self.expect_symbol(")")
        return names

    def parse_name_list(self):
        return [token.text for token in self.parse_name_tokens()]

    def parse_type_spec(self):
        token = self.peek()
        if token.kind != "word":
            raise self.error(token, "expected a type, found %s" % describe(token))
        keyword = token.upper
        if keyword in AGGREGATE_KINDS:
            return self.parse_aggregate()
        if keyword in SIMPLE_TYPES:
            self.next()
            if self.accept_symbol("("):  # width or precision: not kept
                self.skip_statement_in_parentheses(token)
                self.accept_word("FIXED")
            return Simple(keyword)
        if keyword in ("GENERIC", "GENERIC_ENTITY", "AGGREGATE"):
            raise self.error(token, "%s is only allowed in algorithms" % keyword)
        self.next()
        return Named(token.text, token.line)

    def skip_statement_in_parentheses(self, owner):
        while not self.accept_symbol(")"):
            if self.peek().kind == "end" or self.at_symbol(";"):
                raise self.error(owner, "width of %s is never closed" % owner.text)
            self.next()

    def parse_aggregate(self):
        kind = self.next().upper
        bound1, bound2 = 0, -1
        if self.at_symbol("["):
            bound1, bound2 = self.parse_bounds()
        elif kind == "ARRAY":
            raise self.error(self.peek(), "ARRAY needs bounds")
        self.expect_word("OF")
        # OPTIONAL (arrays) and UNIQUE elements: the model keeps neither.
        while self.accept_word("OPTIONAL") or self.accept_word("UNIQUE"):
            pass
        return Aggregate(kind, bound1, bound2, self.parse_type_spec())

    def parse_bounds(self):
        self.expect_symbol("[")
        bound1 = self.parse_bound()
        self.expect_symbol(":")
        bound2 = self.parse_bound()
        self.expect_symbol("]")
        return bound1, bound2

    def parse_bound(self):
        token = self.next()
        if token.kind == "symbol" and token.text == "?":
            return -1
        if token.kind == "number" and token.text.isdigit():
            value = int(token.text)
            if value > 2**31 - 1:
                raise self.error(token, "bound %s is too large" % token.text)
            return value
        raise self.error(token, "bound %s is not a whole number or '?'" % describe(token))

    # ENTITY

    def parse_entity(self):
        self.expect_word("ENTITY")
        name = self.expect_name()
        entity = Entity(name.text, name.line)
        self.parse_entity_head(entity)
        while not self.at_word(*ENTITY_SECTIONS):
            self.parse_explicit(entity)
        if self.accept_word("DERIVE"):
            while not self.at_word(*ENTITY_SECTIONS):
                self.parse_derived(entity)
        if self.accept_word("INVERSE"):
            while not self.at_word(*ENTITY_SECTIONS):
                self.parse_inverse(entity)
        if self.accept_word("UNIQUE"):
            self.skip_until_word("WHERE", "END_ENTITY")
        if self.accept_word("WHERE"):
            self.skip_until_word("END_ENTITY")
        self.expect_word("END_ENTITY")
        self.expect_symbol(";")
        return entity

    def parse_entity_head(self, entity):
        while not self.accept_symbol(";"):
            token = self.peek()
            if self.accept_word("ABSTRACT"):
                entity.is_abstract = True
            elif self.accept_word("SUPERTYPE"):
                if self.accept_word("OF"):  # the supertype expression is not kept
                    self.skip_balanced_parentheses()
            elif self.accept_word("SUBTYPE"):
                self.expect_word("OF")
                supertypes = self.parse_name_tokens()
                if len(supertypes) > 1:
                    raise self.error(token, "entity %s has several supertypes" % entity.name)
                entity.supertype = supertypes[0].text
                entity.supertype_line = supertypes[0].line
            else:
                raise self.error(token, "unexpected %s in the head of entity %s"
                                 % (describe(token), entity.name))

    def parse_attribute_reference(self):
        """A name, or SELF\\Supertype.Name [RENAMED Other]; gives (supertype, name)."""
        if self.accept_word("SELF"):
            self.expect_symbol("\\")
            supertype = self.expect_name().text
            self.expect_symbol(".")
            name = self.expect_name().text
            if self.accept_word("RENAMED"):
                self.expect_name()
            return supertype, name
        return None, self.expect_name().text

    def parse_explicit(self, entity):
        line = self.peek().line
        references = [self.parse_attribute_reference()]
        while self.accept_symbol(","):
            references.append(self.parse_attribute_reference())
        self.expect_symbol(":")
        optional = self.accept_word("OPTIONAL")
        type_ = self.parse_type_spec()
        self.expect_symbol(";")
        for supertype, name in references:
            # A redeclared attribute keeps its position in the supertype; the
            # narrowed type has no place in the model.
            if supertype is None:
                entity.attributes.append(Attribute(name, line, type_, optional))

    def parse_derived(self, entity):
        line = self.peek().line
        supertype, name = self.parse_attribute_reference()
        if supertype is not None:
            entity.redeclared_derived.append((supertype, name, line))
        self.expect_symbol(":")
        self.skip_statement()

    def parse_inverse(self, entity):
        line = self.peek().line
        supertype, name = self.parse_attribute_reference()
        self.expect_symbol(":")
        kind, bound1, bound2 = "SET", 1, 1  # a single-valued inverse
        if self.at_word("SET", "BAG"):
            kind = self.next().upper
            bound1, bound2 = self.parse_bounds() if self.at_symbol("[") else (0, -1)
            self.expect_word("OF")
        target = self.expect_name()
        self.expect_word("FOR")
        attribute = self.expect_name().text
        if self.accept_symbol("."):  # FOR Entity.Attribute
            attribute = self.expect_name().text
        self.expect_symbol(";")
        if supertype is None:  # a redeclared inverse stays the supertype's
            entity.inverses.append(
                Inverse(name, line, kind, bound1, bound2, (target.text, target.line), attribute))


def describe(token):
    if token.kind == "end":
        return "end of file"
    return "'%s'" % token.text


# --------------------------------------------------------------------------
# Resolution: indexes, references, subtypes, derived flags

def resolve(schema, path):
    def error(line, message):
        return ExpressError("%s:%d: %s" % (path, line, message))

    by_key = {}
    for declaration in schema.declarations:
        key = declaration.name.upper()
        if key in by_key:
            raise error(declaration.line, "%s is declared twice" % declaration.name)
        by_key[key] = declaration
    ordered = sorted(schema.declarations, key=lambda d: d.name.upper().encode("utf-8"))
    for index, declaration in enumerate(ordered):
        declaration.index = index
    schema.declarations = ordered

    def lookup(name, line):
        declaration = by_key.get(name.upper())
        if declaration is None:
            raise error(line, "unknown name %s" % name)
        return declaration

    def lookup_entity(name, line):
        declaration = lookup(name, line)
        if not isinstance(declaration, Entity):
            raise error(line, "%s is not an entity" % name)
        return declaration

    def resolve_type(type_):
        if isinstance(type_, Named):
            type_.declaration = lookup(type_.name, type_.line)
        elif isinstance(type_, Aggregate):
            resolve_type(type_.element)

    entities = [d for d in ordered if isinstance(d, Entity)]
    for declaration in ordered:
        if isinstance(declaration, DefinedType):
            resolve_type(declaration.underlying)
        elif isinstance(declaration, SelectType):
            declaration.resolved = [lookup(n, line) for n, line in declaration.members]
    for entity in entities:
        if entity.supertype is not None:
            entity.supertype = lookup_entity(entity.supertype, entity.supertype_line)
        for attribute in entity.attributes:
            resolve_type(attribute.type)
    check_acyclic(entities, error)
    for entity in entities:
        if entity.supertype is not None:
            entity.supertype.subtypes.append(entity)
    for entity in entities:
        check_unique_attribute_names(entity, error)
        for inverse in entity.inverses:
            target = lookup_entity(*inverse.entity)
            inverse.target = target
            inverse.position = attribute_position(target, inverse.attribute)
            if inverse.position < 0:
                raise error(inverse.line, "%s has no attribute %s" % (target.name, inverse.attribute))
    for entity in topological(entities):
        if entity.supertype is not None:
            entity.derived |= entity.supertype.derived
        for supertype_name, name, line in entity.redeclared_derived:
            supertype = lookup_entity(supertype_name, line)
            if not is_proper_supertype(supertype, entity):
                raise error(line, "%s is not a supertype of %s" % (supertype.name, entity.name))
            position = attribute_position(supertype, name)
            if position < 0:
                raise error(line, "%s has no attribute %s" % (supertype.name, name))
            entity.derived.add(position)
    check_defined_types_acyclic(ordered, error)
    return schema


def attribute_position(entity, name):
    """Position of `name` in the entity's attributes, the most derived level first."""
    attributes = entity.all_attributes()
    for position in range(len(attributes) - 1, -1, -1):
        if attributes[position].name.upper() == name.upper():
            return position
    return -1


def check_unique_attribute_names(entity, error):
    seen = set()
    for attribute in entity.all_attributes():
        key = attribute.name.upper()
        if key in seen and attribute in entity.attributes:
            raise error(attribute.line, "%s has two attributes named %s"
                        % (entity.name, attribute.name))
        seen.add(key)


def is_proper_supertype(candidate, entity):
    current = entity.supertype
    while current is not None:
        if current is candidate:
            return True
        current = current.supertype
    return False


def check_acyclic(entities, error):
    for entity in entities:
        seen = set()
        current = entity
        while current is not None:
            if id(current) in seen:
                raise error(entity.line, "%s is its own supertype" % entity.name)
            seen.add(id(current))
            current = current.supertype


def check_defined_types_acyclic(declarations, error):
    """A defined type or select that reaches itself cannot be built."""
    state = {}

    def visit(declaration, line):
        if state.get(id(declaration)) == "done" or isinstance(declaration, (Entity, EnumerationType)):
            return
        if state.get(id(declaration)) == "open":
            raise error(line, "%s is defined in terms of itself" % declaration.name)
        state[id(declaration)] = "open"
        if isinstance(declaration, SelectType):
            for member in declaration.resolved:
                visit(member, declaration.line)
        else:
            type_ = declaration.underlying
            while isinstance(type_, Aggregate):
                type_ = type_.element
            if isinstance(type_, Named):
                visit(type_.declaration, declaration.line)
        state[id(declaration)] = "done"

    for declaration in declarations:
        visit(declaration, declaration.line)


def topological(entities):
    """Entities with every supertype before its subtypes."""
    result, done = [], set()

    def visit(entity):
        if id(entity) in done:
            return
        if entity.supertype is not None:
            visit(entity.supertype)
        done.add(id(entity))
        result.append(entity)

    for entity in entities:
        visit(entity)
    return result


# --------------------------------------------------------------------------
# Output

SIMPLE_FORMS = {"BINARY": "t_binary", "BOOLEAN": "t_boolean", "INTEGER": "t_integer",
                "LOGICAL": "t_logical", "NUMBER": "t_number", "REAL": "t_real",
                "STRING": "t_string"}
AGGREGATE_FORMS = {"ARRAY": "t_array", "BAG": "t_bag", "LIST": "t_list", "SET": "t_set"}
INVERSE_FORMS = {"BAG": "i_bag", "SET": "i_set"}


class Tables:
    """The flat arrays of the output; equal type trees share one entry."""

    def __init__(self):
        self.types = []
        self.type_index = {}
        self.strings = []
        self.string_index = {}
        self.references = []
        self.attributes = []
        self.inverses = []

    def type_node(self, type_):
        if isinstance(type_, Named):
            key = ("t_named", 0, 0, type_.declaration.index)
        elif isinstance(type_, Simple):
            key = (SIMPLE_FORMS[type_.kind], 0, 0, -1)
        else:
            element = self.type_node(type_.element)
            key = (AGGREGATE_FORMS[type_.kind], type_.bound1, type_.bound2, element)
        if key not in self.type_index:
            self.type_index[key] = len(self.types)
            self.types.append(key)
        return self.type_index[key]

    def string(self, text):
        if text not in self.string_index:
            self.string_index[text] = len(self.strings)
            self.strings.append(text)
        return self.string_index[text]

    def reference_range(self, values):
        first = len(self.references) if values else 0
        self.references.extend(values)
        return (first, len(values))


def declaration_record(declaration, tables):
    """One row of the declaration table (see schema_table.h for the fields)."""
    none = (0, 0)
    if isinstance(declaration, DefinedType):
        return ("d_type", 0, -1, tables.type_node(declaration.underlying), none, none, none,
                none, none)
    if isinstance(declaration, SelectType):
        members = tables.reference_range([m.index for m in declaration.resolved])
        return ("d_select", 0, -1, -1, members, none, none, none, none)
    if isinstance(declaration, EnumerationType):
        first = len(tables.strings)
        tables.strings.extend(declaration.items)  # in schema order, never shared
        items = (first if declaration.items else 0, len(declaration.items))
        return ("d_enumeration", 0, -1, -1, items, none, none, none, none)
    first = len(tables.attributes)
    for attribute in declaration.attributes:
        tables.attributes.append(
            (tables.string(attribute.name), tables.type_node(attribute.type),
             1 if attribute.optional else 0))
    attributes = (first if declaration.attributes else 0, len(declaration.attributes))
    first = len(tables.inverses)
    for inverse in declaration.inverses:
        tables.inverses.append(
            (tables.string(inverse.name), INVERSE_FORMS[inverse.kind], inverse.bound1,
             inverse.bound2, inverse.target.index, inverse.position))
    inverses = (first if declaration.inverses else 0, len(declaration.inverses))
    subtypes = tables.reference_range(sorted(s.index for s in declaration.subtypes))
    derived = tables.reference_range(sorted(declaration.derived))
    supertype = declaration.supertype.index if declaration.supertype else -1
    return ("d_entity", 1 if declaration.is_abstract else 0, supertype, -1, none, attributes,
            inverses, subtypes, derived)


def cpp_string(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    return '"%s"' % escaped


def cpp_range(value):
    return "{%d, %d}" % value


def write_rows(out, rows, width=100):
    """Writes comma-terminated rows, as many to a line as fit the width."""
    line = ""
    for row in rows:
        item = row + ","
        if line and len(line) + 1 + len(item) > width:
            out.append(line)
            line = ""
        line = (line + " " + item) if line else "    " + item
    if line:
        out.append(line)


def render(schema, function, schema_name, source_name):
    tables = Tables()
    records = [declaration_record(d, tables) for d in schema.declarations]
    out = []
    out.append("// Generated by tests/schemas/express_to_cpp.py from %s. Do not edit." % source_name)
    out.append("// The schema %s as constant tables; build_schema() in" % schema_name)
    out.append("// tests/schemas/schema_builder.h turns them into a schema_definition.")
    out.append('#include "tests/schemas/schema_table.h"')
    out.append("")
    out.append("namespace korvane::test::schema_tables {")
    out.append("namespace {")
    out.append("")
    out.append("// Declaration names, by index in the schema.")
    out.append("const char* const declaration_names[] = {")
    write_rows(out, [cpp_string(d.name) for d in schema.declarations])
    out.append("};")
    out.append("")
    out.append("// kind, abstract, supertype, declared type, members or items, attributes,")
    out.append("// inverses, subtypes, derived positions")
    out.append("const table_declaration declarations[] = {")
    for declaration, record in zip(schema.declarations, records):
        kind, abstract, supertype, declared, members, attributes, inverses, subtypes, derived = record
        out.append("    {%s, %d, %d, %d, %s, %s, %s, %s, %s},  // %d %s" % (
            kind, abstract, supertype, declared, cpp_range(members), cpp_range(attributes),
            cpp_range(inverses), cpp_range(subtypes), cpp_range(derived), declaration.index,
            declaration.name))
    out.append("};")
    out.append("")
    out.append("// form, bound1, bound2, declaration (named) or element type (aggregates)")
    out.append("const table_type types[] = {")
    write_rows(out, ["{%s, %d, %d, %d}" % t for t in tables.types])
    out.append("};")
    out.append("")
    out.append("// name (string), type, optional")
    out.append("const table_attribute attributes[] = {")
    write_rows(out, ["{%d, %d, %d}" % a for a in tables.attributes] or ["{0, 0, 0}"])
    out.append("};")
    out.append("")
    out.append("// name (string), aggregation, bound1, bound2, entity, attribute position")
    out.append("const table_inverse inverses[] = {")
    write_rows(out, ["{%d, %s, %d, %d, %d, %d}" % i for i in tables.inverses]
               or ["{0, i_set, 0, 0, 0, 0}"], 3)
    out.append("};")
    out.append("")
    out.append("// Select members and subtypes (declaration indexes), derived positions.")
    out.append("const std::int32_t references[] = {")
    write_rows(out, [str(r) for r in tables.references] or ["0"])
    out.append("};")
    out.append("")
    out.append("// Attribute and inverse names, then enumeration items in schema order.")
    out.append("const char* const strings[] = {")
    write_rows(out, [cpp_string(s) for s in tables.strings] or ['""'])
    out.append("};")
    out.append("")
    out.append("const schema_table table = {")
    out.append("    %s," % cpp_string(schema_name))
    out.append("    declaration_names, declarations, %d," % len(schema.declarations))
    out.append("    types, %d," % len(tables.types))
    out.append("    attributes, %d," % len(tables.attributes))
    out.append("    inverses, %d," % len(tables.inverses))
    out.append("    references, %d," % len(tables.references))
    out.append("    strings, %d," % len(tables.strings))
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const schema_table& %s() { return table; }" % function)
    out.append("")
    out.append("}  // namespace korvane::test::schema_tables")
    return "\n".join(out) + "\n"


# --------------------------------------------------------------------------
# Command line

def generate(source_path, function, schema_name=None):
    with open(source_path, "r", encoding="utf-8") as handle:
        text = handle.read()
    schema = Parser(tokenize(text, source_path), source_path).parse()
    resolve(schema, source_path)
    return render(schema, function, schema_name or schema.name, os.path.basename(source_path))


def write_atomically(path, text):
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=directory, suffix=".tmp")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("schema", help="EXPRESS schema file")
    parser.add_argument("output", help="C++ file to write")
    parser.add_argument("--function", required=True,
                        help="name of the generated function that returns the table")
    parser.add_argument("--name", help="schema name to build (default: the SCHEMA name)")
    arguments = parser.parse_args(argv)
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", arguments.function):
        parser.error("--function must be a C++ identifier")
    try:
        text = generate(arguments.schema, arguments.function, arguments.name)
    except (ExpressError, OSError, UnicodeDecodeError) as problem:
        print("express_to_cpp: %s" % problem, file=sys.stderr)
        return 1
    write_atomically(arguments.output, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
