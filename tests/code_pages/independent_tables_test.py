#!/usr/bin/env python3
"""The twelve conversion tables derived a second time, from Python's own codecs
and the rule written out here on its own, and compared with the committed
tables byte for byte. A fault in the rule that made the committed tables (or
in the tables themselves) shows here, since nothing of that rule is shared.

    independent_tables_test.py TABLE_DUMP_PROGRAM
"""
import subprocess
import sys
import unittest

PAGES = ("cp1251", "koi8_r", "cp866", "iso8859_5")

# Bytes whose result is fixed whatever the characters say: (first, last, result).
EXCEPTIONS = {
    ("cp866", "cp1251"): [(0xF9, 0xF9, 0xB7), (0xFA, 0xFA, 0x3F), (0xFF, 0xFF, 0x3F)],
    ("cp866", "koi8_r"): [(0xB0, 0xDF, 0x94), (0xF9, 0xF9, 0x9E), (0xFA, 0xFA, 0x94), (0xFB, 0xFB, 0x94),
                          (0xFF, 0xFF, 0x94)],
    ("cp866", "iso8859_5"): [(0xFF, 0xFF, 0x3F)],
    ("cp1251", "koi8_r"): [(0x95, 0x95, 0x95)],
    ("cp1251", "cp866"): [(0xA0, 0xA0, 0x20), (0xAD, 0xAD, 0x2D), (0xB7, 0xB7, 0xF9)],
    ("koi8_r", "cp1251"): [(0x95, 0x95, 0x95)],
    ("koi8_r", "cp866"): [(0x80, 0x92, 0x3F), (0xA0, 0xA2, 0x3F), (0xA4, 0xB2, 0x3F), (0xB4, 0xBE, 0x3F),
                          (0x95, 0x95, 0x3F), (0x96, 0x96, 0x3F), (0x9A, 0x9A, 0x20), (0x9E, 0x9E, 0xF9)],
    ("iso8859_5", "cp866"): [(0xA0, 0xA0, 0x20), (0xAD, 0xAD, 0x2D)],
}


def derive(source, target):
    """The lower half stays; a byte of the upper half becomes the byte of the
    same character in the target, or the substitute (0x94 for KOI8-R, "?"
    else) when the target lacks it or the source byte stands for none."""
    substitute = 0x94 if target == "koi8_r" else 0x3F
    table = list(range(0x80))
    for byte in range(0x80, 0x100):
        try:
            table.append(bytes([byte]).decode(source).encode(target)[0])
        except UnicodeError:
            table.append(substitute)
    for first, last, result in EXCEPTIONS.get((source, target), []):
        for byte in range(first, last + 1):
            table[byte] = result
    return table


class IndependentTables(unittest.TestCase):
    def test_every_committed_table_is_the_rule_again(self):
        dump = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
        committed = {}
        for line in dump.splitlines():
            source, target, table = line.split()
            committed[(source, target)] = list(bytes.fromhex(table))
        pairs = [(s, t) for s in PAGES for t in PAGES if s != t]
        self.assertEqual(sorted(committed), sorted(pairs))
        for pair in pairs:
            expected = derive(*pair)
            for byte in range(256):
                with self.subTest(pair=pair, byte=hex(byte)):
                    self.assertEqual(committed[pair][byte], expected[byte])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
