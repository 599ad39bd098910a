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

# The build runs this script from the source tree, which it must not write to.
sys.dont_write_bytecode = True

from express_parser import DefinedType, EnumerationType, Named, Parser, SelectType, Simple  # noqa: E402
from express_resolve import resolve  # noqa: E402
from express_tokens import ExpressError, tokenize  # noqa: E402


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
    out.append("// Generated by express_to_cpp.py from %s. Do not edit." % source_name)
    out.append("// The schema %s as constant tables; build_schema() in" % schema_name)
    out.append("// schema_builder.h turns them into a schema_definition.")
    out.append('#include "schema_table.h"')
    out.append("")
    out.append("namespace korvane::schema_tables {")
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
    # Declared first, so that a definition without a declaration stands out as
    # a warning.
    out.append("const schema_table& %s();" % function)
    out.append("const schema_table& %s() { return table; }" % function)
    out.append("")
    out.append("}  // namespace korvane::schema_tables")
    return "\n".join(out) + "\n"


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
