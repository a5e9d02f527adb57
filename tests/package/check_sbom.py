#!/usr/bin/env python3
"""Checks a package's bill of materials against the files it describes.

Usage: check_sbom.py SBOM ROOT SCHEMA_DIR

The document must be valid CycloneDX 1.5 (the schema files in SCHEMA_DIR);
every file under ROOT but the document itself must be listed exactly once,
with its SHA-256; every component must name its version, licence and
supplier. Prints what is wrong and exits 1, else prints one line.
"""
import hashlib
import json
import os
import sys
import warnings

try:
    import jsonschema
except ImportError:
    # A Python of its own first on the path (pyenv, a virtual environment)
    # without jsonschema: Debian's, with python3-jsonschema (scripts/setup.sh).
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

# Newer jsonschema releases deprecate RefResolver, which Debian's still needs.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def schema_validator(schema_dir):
    store = {}
    for name in os.listdir(schema_dir):
        if name.endswith(".schema.json"):
            with open(os.path.join(schema_dir, name), encoding="utf-8") as f:
                schema = json.load(f)
            store[schema.get("$id", name)] = schema
            # The schemas refer to each other by these names.
            store["http://cyclonedx.org/schema/" + name] = schema
    with open(os.path.join(schema_dir, "bom-1.5.SNAPSHOT.schema.json"), encoding="utf-8") as f:
        bom_schema = json.load(f)
    resolver = jsonschema.RefResolver.from_schema(bom_schema, store=store)
    return jsonschema.Draft7Validator(bom_schema, resolver=resolver,
                                      format_checker=jsonschema.FormatChecker())


def listed_files(components, found):
    for component in components:
        if component.get("type") == "file":
            found.append(component)
        listed_files(component.get("components", []), found)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: check_sbom.py SBOM ROOT SCHEMA_DIR")
    sbom_path, root, schema_dir = sys.argv[1:]
    with open(sbom_path, encoding="utf-8") as f:
        bom = json.load(f)
    problems = [f"schema: {'/'.join(map(str, e.absolute_path))}: {e.message}"
                for e in schema_validator(schema_dir).iter_errors(bom)]
    if bom.get("specVersion") != "1.5":
        problems.append("specVersion is not 1.5")

    owners = [bom["metadata"]["component"]] + bom.get("components", [])
    for component in owners:
        for field in ("version", "licenses", "supplier"):
            if not component.get(field):
                problems.append(f"component {component.get('name')}: no {field}")

    files = []
    listed_files(owners, files)
    listed = {}
    for file in files:
        if file["name"] in listed:
            problems.append(f"{file['name']}: listed twice")
        listed[file["name"]] = {h["alg"]: h["content"] for h in file.get("hashes", [])}.get("SHA-256")
    shipped = set()
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.abspath(path) == os.path.abspath(sbom_path):
                continue
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            shipped.add(relative)
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            if relative not in listed:
                problems.append(f"{relative}: shipped but not listed")
            elif listed[relative] != digest:
                problems.append(f"{relative}: SHA-256 {listed[relative]} listed, {digest} shipped")
    for name in sorted(set(listed) - shipped):
        problems.append(f"{name}: listed but not shipped")

    if problems:
        print("\n".join(f"{sbom_path}: {p}" for p in problems))
        sys.exit(1)
    print(f"{sbom_path}: valid CycloneDX 1.5, {len(owners)} components, {len(shipped)} files with matching SHA-256")


if __name__ == "__main__":
    main()
