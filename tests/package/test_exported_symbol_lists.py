"""The rule that decides which exported symbols a list holds."""

import unittest

from exported_symbol_lists import own_symbols


def nm_line(name, kind="T"):
    return "0000000000012340 " + kind + " " + name


class OwnSymbols(unittest.TestCase):
    def test_names_of_our_own_are_kept(self):
        kept = [
            "_ZN7korvane4file4goodEv",                      # korvane::file::good()
            "_ZNK7korvane4file6schemaEv",                   # a const member
            "_ZNKR7korvane3geo5valueEv",                    # a const & member
            "_ZN7korvane4impl15encode_literalsERKSs",       # korvane::impl
            "_ZN7korvanelsERSoRKNS_4fileE",                 # an operator
            "_ZN7korvane25korvane_libdralven_anchorE",      # a variable
            "_ZN7korvane11file_readerINS_16full_buffer_implEEC2Ev",  # a korvane template
            "_ZNK7express4base2idEv",                       # outside korvane
            "_ZN13variant_arrayIJlEE9max_slotsE",           # at global scope
            "_Z11free_helperv",                             # a global function
            "korvane_c_entry",                              # a C name
        ]
        lines = [nm_line(name) for name in kept] + [nm_line(kept[0] + "@@KORVANE_1", "W")]
        self.assertEqual(own_symbols(lines), kept + [kept[0]])

    def test_what_follows_from_them_is_left_out(self):
        left_out = [
            "_ZTIN7korvane9exceptionE",                     # typeinfo
            "_ZTSN7korvane9exceptionE",                     # typeinfo name
            "_ZTVN7korvane9exceptionE",                     # vtable
            "_ZThn8_N7korvane4geom4itemD1Ev",               # thunk
            "_ZGVZN7korvane6logger4rootEvE8instance",       # guard variable
            "_ZZN7korvane6logger4rootEvE8instance",         # function-local static
            "_ZNSt6vectorIN7korvane7express4baseESaIS2_EED2Ev",  # std over korvane
            "_ZSt4swapIN7korvane7express4baseEEvRT_S4_",   # std function template
            "_ZNKSs4sizeEv",                                # std::string
            "_ZN5boost10filesystem4pathC1Ev",               # Boost
            "_ZN5Eigen6MatrixIdLi3ELi1ELi0ELi3ELi1EEC2Ev",  # Eigen
            "_ZN9__gnu_cxx13new_allocatorIcED2Ev",          # the C++ runtime
            "_ZGRN7korvane1xE_",                            # reference temporary
        ]
        self.assertEqual(own_symbols([nm_line(name) for name in left_out]), [])

    def test_lines_that_name_no_symbol_are_passed_over(self):
        self.assertEqual(own_symbols(["", "libkorvane_parse.so:", "U _ZN7korvane1xEv"]), [])


if __name__ == "__main__":
    unittest.main()
