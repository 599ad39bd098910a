"""Numbers and links the declarations of a parsed schema for express_to_cpp.py.

Indexes follow the ascending byte order of the upper-case names across all
kinds; names are matched without regard to letter case, as EXPRESS does.
"""

from express_parser import Aggregate, DefinedType, Entity, EnumerationType, Named, SelectType
from express_tokens import ExpressError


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
