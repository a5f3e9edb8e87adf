#!/usr/bin/env python3
"""Validates resources answers against the answer schema.

Usage: validate_answers.py SCHEMA ANSWER_FILE...   ("-" reads one answer from standard input)
Prints one line per problem and exits 1 when there is any, 0 when every answer is valid.
"""
import json
import sys

import jsonschema


def problems_of(validator, name, text):
    try:
        answer = json.loads(text)
    except ValueError as error:
        return [f"{name}: not JSON: {error}"]
    return [f"{name}: {'/'.join(str(p) for p in error.absolute_path) or '(top)'}: {error.message}"
            for error in validator.iter_errors(answer)]


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        schema = json.load(file)
    validator = jsonschema.Draft7Validator(schema)
    problems = []
    for name in arguments[1:]:
        if name == "-":
            problems += problems_of(validator, "<stdin>", sys.stdin.read())
            continue
        with open(name, encoding="utf-8") as file:
            problems += problems_of(validator, name, file.read())
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
