"""Checks of express_to_cpp.py on schema text that it must refuse or read
with care. The whole generated output is checked by the C++ tests of the
sample schema; here each malformed text must stop the generator with a
message that names the line, and leave no output file behind."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
# The generator is installed with the package, from cmake/schema_plugin/.
GENERATOR_DIR = os.path.join(HERE, os.pardir, os.pardir, "cmake", "schema_plugin")
sys.path.insert(0, GENERATOR_DIR)

from express_parser import Parser  # noqa: E402
from express_resolve import resolve  # noqa: E402
from express_tokens import ExpressError, tokenize  # noqa: E402

GENERATOR = os.path.join(GENERATOR_DIR, "express_to_cpp.py")


def read(text):
    schema = Parser(tokenize(text, "t.exp"), "t.exp").parse()
    return resolve(schema, "t.exp")


def wrap(body):
    return "SCHEMA T;\n" + body + "\nEND_SCHEMA;\n"


class Refusals(unittest.TestCase):
    # (what, schema text, expected message)
    CASES = [
        ("unclosed remark", "SCHEMA T;\n(* no end\n(* nested *)\nEND_SCHEMA;\n",
         "t.exp:2: comment is never closed"),
        ("unclosed string", wrap("TYPE A = REAL;\n WHERE W : SELF <> 'x;\nEND_TYPE;"),
         "t.exp:3: string literal is never closed"),
        ("unknown attribute type", wrap("ENTITY E;\n a : Missing;\nEND_ENTITY;"),
         "t.exp:3: unknown name Missing"),
        ("unknown select member", wrap("TYPE S = SELECT\n (A, Missing);\nEND_TYPE;\n"
                                       "TYPE A = REAL;\nEND_TYPE;"),
         "t.exp:3: unknown name Missing"),
        ("unknown supertype", wrap("ENTITY E\n SUBTYPE OF (Missing);\nEND_ENTITY;"),
         "t.exp:3: unknown name Missing"),
        ("supertype that is a type", wrap("TYPE A = REAL;\nEND_TYPE;\n"
                                          "ENTITY E SUBTYPE OF (A);\nEND_ENTITY;"),
         "t.exp:4: A is not an entity"),
        ("several supertypes", wrap("ENTITY A;\nEND_ENTITY;\nENTITY B;\nEND_ENTITY;\n"
                                    "ENTITY C SUBTYPE OF (A, B);\nEND_ENTITY;"),
         "t.exp:6: entity C has several supertypes"),
        ("declared twice in other case", wrap("ENTITY Abc;\nEND_ENTITY;\nTYPE ABC = REAL;\n"
                                              "END_TYPE;"),
         "t.exp:4: ABC is declared twice"),
        ("own supertype", wrap("ENTITY A SUBTYPE OF (B);\nEND_ENTITY;\n"
                               "ENTITY B SUBTYPE OF (A);\nEND_ENTITY;"),
         "is its own supertype"),
        ("defined type over itself", wrap("TYPE A = LIST [1:?] OF B;\nEND_TYPE;\n"
                                          "TYPE B = A;\nEND_TYPE;"),
         "is defined in terms of itself"),
        ("select over itself", wrap("TYPE S = SELECT (T);\nEND_TYPE;\n"
                                    "TYPE T = SELECT (S);\nEND_TYPE;"),
         "is defined in terms of itself"),
        ("inverse for a missing attribute",
         wrap("ENTITY A;\n INVERSE\n  Bs : SET OF B FOR Missing;\nEND_ENTITY;\n"
              "ENTITY B;\n a : A;\nEND_ENTITY;"),
         "t.exp:4: B has no attribute Missing"),
        ("inverse over a type", wrap("TYPE B = REAL;\nEND_TYPE;\nENTITY A;\n INVERSE\n"
                                     "  Bs : SET OF B FOR x;\nEND_ENTITY;"),
         "t.exp:6: B is not an entity"),
        ("derived redeclaration of a non-supertype",
         wrap("ENTITY A;\n x : REAL;\nEND_ENTITY;\nENTITY B;\n DERIVE\n"
              "  SELF\\A.x : REAL := 1.0;\nEND_ENTITY;"),
         "t.exp:7: A is not a supertype of B"),
        ("derived redeclaration of a missing attribute",
         wrap("ENTITY A;\n x : REAL;\nEND_ENTITY;\nENTITY B SUBTYPE OF (A);\n DERIVE\n"
              "  SELF\\A.y : REAL := 1.0;\nEND_ENTITY;"),
         "t.exp:7: A has no attribute y"),
        ("attribute named twice", wrap("ENTITY A;\n x : REAL;\nEND_ENTITY;\n"
                                       "ENTITY B SUBTYPE OF (A);\n X : REAL;\nEND_ENTITY;"),
         "t.exp:6: B has two attributes named X"),
        ("bound expression", wrap("ENTITY A;\n n : INTEGER;\n x : LIST [1:n] OF REAL;\n"
                                  "END_ENTITY;"),
         "t.exp:4: bound 'n' is not a whole number or '?'"),
        ("array without bounds", wrap("TYPE A = ARRAY OF REAL;\nEND_TYPE;"),
         "t.exp:2: ARRAY needs bounds"),
        ("generic outside algorithms", wrap("TYPE A = LIST OF GENERIC;\nEND_TYPE;"),
         "t.exp:2: GENERIC is only allowed in algorithms"),
        ("extensible select", wrap("TYPE S = EXTENSIBLE SELECT;\nEND_TYPE;"),
         "t.exp:2: extensible types are not supported"),
        ("based-on select", wrap("TYPE A = REAL;\nEND_TYPE;\n"
                                 "TYPE S = SELECT BASED_ON A;\nEND_TYPE;"),
         "t.exp:4: expected '(', found 'BASED_ON'"),
        ("interface", wrap("USE FROM Other;"), "t.exp:2: USE FROM other schemas is not supported"),
        ("entity without end", "SCHEMA T;\nENTITY A;\n x : REAL;\n",
         "t.exp:4: expected a name, found end of file"),
        ("function without end", wrap("FUNCTION F : REAL;\n RETURN (1.0);\n"),
         "t.exp:2: FUNCTION is never ended by END_FUNCTION"),
        ("unbalanced algorithm ends", wrap("RULE R FOR (A);\nEND_FUNCTION;\nEND_RULE;"),
         "t.exp:3: expected END_RULE, found END_FUNCTION"),
        ("text after the schema", "SCHEMA T;\nEND_SCHEMA;\nENTITY A;\nEND_ENTITY;\n",
         "t.exp:3: text after END_SCHEMA"),
        ("unknown head word", wrap("ENTITY A\n ONEOF (B);\nEND_ENTITY;"),
         "t.exp:3: unexpected 'ONEOF' in the head of entity A"),
    ]

    def test_each_malformed_text_is_refused_with_its_line(self):
        for what, text, message in self.CASES:
            with self.subTest(what):
                with self.assertRaises(ExpressError) as raised:
                    read(text)
                self.assertIn(message, str(raised.exception))


class CarefulReading(unittest.TestCase):
    def declaration_names(self, text):
        return [d.name for d in read(text).declarations]

    def test_comment_marks_and_semicolons_inside_strings_are_text(self):
        text = wrap("TYPE A = STRING;\n WHERE\n  W : SELF <> '(* -- ;' + 'it''s';\nEND_TYPE;\n"
                    "ENTITY B;\nEND_ENTITY;")
        self.assertEqual(self.declaration_names(text), ["A", "B"])

    def test_remarks_nest_and_tail_remarks_end_at_the_line(self):
        text = wrap("(* outer (* inner *) ENTITY C; END_ENTITY; *)\n"
                    "-- ENTITY D; END_ENTITY;\nENTITY B; -- tail\nEND_ENTITY;")
        self.assertEqual(self.declaration_names(text), ["B"])

    def test_a_rule_line_that_starts_with_typeof_is_no_declaration(self):
        text = wrap("ENTITY B;\n x : REAL;\n WHERE\n  W : SIZEOF(\nTYPEOF(SELF)) > 0;\n"
                    "END_ENTITY;")
        self.assertEqual(self.declaration_names(text), ["B"])

    def test_keywords_and_references_ignore_letter_case(self):
        text = "schema t;\nentity b;\n x : optional list [1:?] of unique real;\nend_entity;\n" \
               "type a = b;\nend_type;\nend_schema;\n"
        schema = read(text)
        self.assertEqual([d.name for d in schema.declarations], ["a", "b"])
        self.assertIs(schema.declarations[0].underlying.declaration, schema.declarations[1])


class CommandLine(unittest.TestCase):
    def run_generator(self, text):
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        source = os.path.join(directory, "t.exp")
        output = os.path.join(directory, "t.cpp")
        with open(source, "w", encoding="utf-8") as handle:
            handle.write(text)
        result = subprocess.run(
            [sys.executable, GENERATOR, source, output, "--function", "t_table"],
            capture_output=True, text=True, check=False)
        return result, output, directory

    def test_an_error_exits_with_status_1_and_writes_nothing(self):
        result, output, directory = self.run_generator(wrap("ENTITY E;\n a : Missing;\n"
                                                            "END_ENTITY;"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("t.exp:3: unknown name Missing", result.stderr)
        self.assertFalse(os.path.exists(output))
        self.assertEqual(sorted(os.listdir(directory)), ["t.exp"])

    def test_the_output_names_the_function_and_the_schema(self):
        result, output, _ = self.run_generator(wrap("ENTITY E;\n a : REAL;\nEND_ENTITY;"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as handle:
            text = handle.read()
        self.assertIn("const schema_table& t_table() { return table; }", text)
        self.assertIn('"T",', text)


if __name__ == "__main__":
    unittest.main()
