"""Prints the test classes of a unittest file, one a line, for CTest."""
import ast
import sys

with open(sys.argv[1], encoding="utf-8") as source:
    tree = ast.parse(source.read())
for node in tree.body:
    if isinstance(node, ast.ClassDef) and node.name.endswith("Test"):
        print(node.name)
