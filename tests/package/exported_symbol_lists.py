#!/usr/bin/env python3
"""What each library exports, against the list committed for it.

    exported_symbol_lists.py check  --nm NM --cxxfilt CXXFILT --lists DIR NAME=LIBRARY...
    exported_symbol_lists.py update --nm NM --cxxfilt CXXFILT --lists DIR NAME=LIBRARY...

`check` compares the symbols each library exports with DIR/NAME.txt and
fails, naming every difference, when they differ; `update` writes the lists
anew. A list holds, demangled, sorted and one per line, every defined
dynamic symbol that the library names itself: functions, members and
variables of namespace korvane and of the other names of our own outside it
(express::base, variant_array, ...). Left out, on principle:
- symbols whose outermost scope is the standard library or another
  library's namespace (boost, Eigen, rocksdb, the C++ runtime): chiefly
  instantiations of their templates over our types (std::vector<
  korvane::...>), which come and go with the compiler's inlining;
- what only follows from the listed symbols: type information, vtables,
  VTTs, thunks, guard variables and function-local statics (mangled names
  beginning _ZT, _ZG or _ZZ).
Constructors and destructors are listed once although they are exported in
several variants.
"""

import argparse
import os
import re
import subprocess
import sys

# Special names: _ZT (type information, vtables, VTTs, thunks), _ZG (guard
# variables, reference temporaries), _ZZ (function-local entities).
SPECIAL = ("_ZT", "_ZG", "_ZZ")
# The standard library: St (std::) and the abbreviations of std::allocator,
# std::basic_string, std::string and the standard streams.
STANDARD = ("St", "Sa", "Sb", "Ss", "Si", "So", "Sd")
# Namespaces of the other libraries the libraries are built with.
FOREIGN = {"boost", "Eigen", "rocksdb", "__gnu_cxx", "__cxxabiv1"}
SOURCE_NAME = re.compile(r"(\d+)")


def own_symbol(name):
    """Whether a mangled (or C) name is one the library names itself."""
    if not name.startswith("_Z"):
        return True
    if name.startswith(SPECIAL):
        return False
    rest = name[2:]
    if rest.startswith("N"):
        # A nested name, after the cv- and ref-qualifiers of a member.
        rest = rest[1:].lstrip("rVKRO")
    if rest.startswith(STANDARD):
        return False
    length = SOURCE_NAME.match(rest)
    if length:
        start = len(length.group(1))
        return rest[start:start + int(length.group(1))] not in FOREIGN
    # An operator or another name at global scope.
    return True


def own_symbols(nm_lines):
    """The names in `nm -D --defined-only` output the library names itself."""
    found = []
    for line in nm_lines:
        fields = line.split()
        if len(fields) != 3:
            continue
        name = fields[2].split("@", 1)[0]
        if own_symbol(name):
            found.append(name)
    return found


def exported_list(library, nm, cxxfilt):
    """The list of a built library: demangled, sorted, without repeats."""
    listing = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    mangled = own_symbols(listing.splitlines())
    demangled = subprocess.run([cxxfilt], input="\n".join(mangled) + "\n", check=True,
                               capture_output=True, text=True).stdout.splitlines()
    return sorted(set(demangled))


def read_list(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as listed:
        return [line.rstrip("\n") for line in listed if line.strip()]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["check", "update"])
    parser.add_argument("--nm", required=True)
    parser.add_argument("--cxxfilt", required=True)
    parser.add_argument("--lists", required=True)
    parser.add_argument("libraries", nargs="+", metavar="NAME=LIBRARY")
    args = parser.parse_args()

    differing = False
    for pair in args.libraries:
        name, library = pair.split("=", 1)
        path = os.path.join(args.lists, name + ".txt")
        exported = exported_list(library, args.nm, args.cxxfilt)
        if args.mode == "update":
            with open(path, "w", encoding="utf-8") as written:
                written.write("".join(symbol + "\n" for symbol in exported))
            print(f"{path}: {len(exported)} symbols")
            continue
        listed = read_list(path)
        added = sorted(set(exported) - set(listed))
        gone = sorted(set(listed) - set(exported))
        if not added and not gone:
            print(f"{name}: {len(exported)} symbols, as listed")
            continue
        differing = True
        for heading, symbols in (("exported but not listed", added),
                                 ("listed but no longer exported", gone)):
            if symbols:
                print(f"{name}: {heading} ({len(symbols)}):")
                for symbol in symbols:
                    print(f"  {symbol}")
    if differing:
        print("An export changed. If it was meant, write the lists anew with\n"
              "  cmake --build <build folder> --target korvane_update_exported_symbols\n"
              "(a GCC RelWithDebInfo build) and commit them; otherwise take the export\n"
              "macro off what gained it.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
