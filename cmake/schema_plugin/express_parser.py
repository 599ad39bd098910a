"""Reads the declarations of an EXPRESS schema for express_to_cpp.py.

Parser turns tokens into a Schema of DefinedType, SelectType,
EnumerationType and Entity objects, names still unresolved; resolve() in
express_resolve.py then numbers and links them.
"""

from express_tokens import ExpressError


SIMPLE_TYPES = ("BINARY", "BOOLEAN", "INTEGER", "LOGICAL", "NUMBER", "REAL", "STRING")
AGGREGATE_KINDS = ("ARRAY", "BAG", "LIST", "SET")
ENTITY_SECTIONS = ("DERIVE", "INVERSE", "UNIQUE", "WHERE", "END_ENTITY")


class Named:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.declaration = None  # set by resolve()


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
        self.resolved = []  # the member declarations, set by resolve()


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
        self.entity = entity  # (name, line) of the referencing entity
        self.attribute = attribute  # name of its attribute
        self.target = None  # the referencing Entity, set by resolve()
        self.position = -1  # of the attribute in target.all_attributes(), set by resolve()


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
