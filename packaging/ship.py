#!/usr/bin/env python3
"""What a package says about what it ships, from packaging/components.json.

Usage:
  ship.py [OPTIONS] licenses FOLDER       the Windows package's licenses/ folder
  ship.py [OPTIONS] sbom PACKAGE ROOT OUT  a CycloneDX 1.5 bill of materials of
                                          the files under ROOT (PACKAGE:
                                          windows or deb)
  ship.py [OPTIONS] copyright OUT         the Debian package's copyright file
Options:
  --project-version V   Carrowick's version (CMake's project version)
  --sqlite3mc DIR       the build's _deps/sqlite3mc (the npm tarball and its
                        extracted amalgamation)

Every shipped file must belong to a component of the list: a file that none
claims stops the build, so nothing is shipped without its licence.
"""
import argparse
import datetime
import fnmatch
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
WINDOWS_TEXT_SUFFIXES = (".txt",)


def fail(message):
    sys.exit(f"ship.py: {message}")


class Sources:
    """The build's inputs the list refers to."""

    def __init__(self, project_version, sqlite3mc_dir):
        self.project_version = project_version
        self.sqlite3mc_dir = sqlite3mc_dir
        self._amalgamation = None

    def amalgamation_lines(self):
        if self._amalgamation is None:
            path = os.path.join(self.sqlite3mc_dir, "package", "deps", "sqlite3", "sqlite3.c")
            with open(path, encoding="utf-8", errors="replace") as f:
                self._amalgamation = f.read().splitlines()
        return self._amalgamation

    def header_define(self, name):
        path = os.path.join(self.sqlite3mc_dir, "package", "deps", "sqlite3", "sqlite3.h")
        with open(path, encoding="utf-8", errors="replace") as f:
            match = re.search(r'^#define\s+' + re.escape(name) + r'\s+"([^"]*)"', f.read(), re.M)
        if not match:
            fail(f"{name} is not defined in {path}")
        return match.group(1)

    def npm_license(self):
        tarballs = [n for n in os.listdir(self.sqlite3mc_dir) if n.endswith(".tgz")]
        if len(tarballs) != 1:
            fail(f"expected one npm tarball in {self.sqlite3mc_dir}")
        with tarfile.open(os.path.join(self.sqlite3mc_dir, tarballs[0])) as tar:
            return tar.extractfile("package/LICENSE").read().decode("utf-8")


def dpkg_version(package, source):
    field = "${source:Version}" if source else "${Version}"
    try:
        return subprocess.run(["dpkg-query", "-W", "-f=" + field, package], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        fail(f"the Debian package {package} is not installed")


def resolve_version(component, sources):
    version = component["version"]
    if version == "project":
        return sources.project_version
    if "dpkg" in version:
        return dpkg_version(version["dpkg"], version.get("source", False))
    text = sources.header_define(version["define"])
    strip = version.get("strip", "")
    return text[len(strip):] if text.startswith(strip) else text


def load_components(sources, package):
    """The components of PACKAGE: those with files in it, and those compiled
    into the programs (no files anywhere)."""
    with open(os.path.join(HERE, "components.json"), encoding="utf-8") as f:
        components = [c for c in json.load(f)["components"]
                      if package in c.get("files", {}) or not c.get("files")]
    for component in components:
        component["version"] = resolve_version(component, sources)
        for key in ("source", "purl"):
            if key in component:
                component[key] = component[key].replace("{version}", component["version"])
    return components


def comment_block(lines, first, last):
    """The comment lines from the one holding FIRST to the one holding LAST,
    without the comment marks."""
    for start, line in enumerate(lines):
        if first in line:
            break
    else:
        fail(f"the amalgamation has no line with {first!r}")
    for end in range(start, len(lines)):
        if last in lines[end]:
            break
    else:
        fail(f"the amalgamation has no line with {last!r} after {first!r}")
    text = [re.sub(r"^\s*(\*\*|\*)? ?", "", line).rstrip() for line in lines[start:end + 1]]
    return "\n".join(text) + "\n"


def mit_text(sources):
    """The MIT licence of the amalgamation's own parts: its copyright lines,
    then the permission text the npm package's MIT licence carries."""
    lines = sources.amalgamation_lines()
    years = {}  # holder: [first year, last year], in the order first named
    for i, line in enumerate(lines):
        match = re.match(r"^\*\*\s+Copyright:\s+\(c\)\s+(\d{4})(?:-(\d{4}))?\s+(.*\S)", line)
        if match and any(re.search(r"License:\s+MIT|SPDX-License-Identifier:\s+MIT", later)
                         for later in lines[i + 1:i + 3]):
            first, last, holder = int(match.group(1)), int(match.group(2) or match.group(1)), match.group(3)
            span = years.setdefault(holder, [first, last])
            span[0], span[1] = min(span[0], first), max(span[1], last)
    holders = [f"Copyright (c) {a}-{b} {holder}" if a != b else f"Copyright (c) {a} {holder}"
               for holder, (a, b) in years.items()]
    if not holders:
        fail("the amalgamation names no MIT copyright holder")
    permission = sources.npm_license()
    start = permission.find("Permission is hereby granted")
    if start < 0:
        fail("the npm package's LICENSE is no MIT licence")
    return "The MIT License (MIT)\n\n" + "\n".join(holders) + "\n\n" + permission[start:]


def licence_text(entry, sources):
    if "file" in entry:
        with open(entry["file"], encoding="utf-8") as f:
            return f.read()
    if "recipe" in entry:
        with open(os.path.join(SOURCE_DIR, entry["recipe"]), encoding="utf-8") as f:
            return f.read()
    if "amalgamation" in entry:
        return comment_block(sources.amalgamation_lines(), *entry["amalgamation"])
    if entry.get("mit"):
        return mit_text(sources)
    fail(f"unknown licence text source: {entry}")


def write_windows_text(path, text):
    """A text as the Notepad of older Windows reads it: UTF-8 with a byte-order
    mark, CR LF line ends."""
    data = text.replace("\r\n", "\n").replace("\n", "\r\n")
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        f.write(data)


def licence_summary(component):
    licence = component["license"]
    return licence.get("id") or licence.get("expression") or licence["name"]


def write_licenses(folder, components, sources):
    index = ["Licences of the components Carrowick ships", "=" * 42, ""]
    for component in components:
        if "texts" not in component:
            continue
        target = os.path.join(folder, component["folder"])
        os.makedirs(target, exist_ok=True)
        for entry in component["texts"]:
            path = os.path.join(target, entry["name"])
            text = licence_text(entry, sources)
            if path.endswith(WINDOWS_TEXT_SUFFIXES):
                write_windows_text(path, text)
            else:
                with open(path, "w", encoding="utf-8", newline="\n") as f:
                    f.write(text)
        index += [f"{component['name']} {component['version']}",
                  f"  Licence: {licence_summary(component)}",
                  f"  Supplier: {component['supplier']}",
                  f"  Source: {component['source']}",
                  f"  Texts: {component['folder']}\\ ({', '.join(e['name'] for e in component['texts'])})"]
        if "comment" in component:
            index.append(f"  {component['comment']}")
        index.append("")
    own = next(c for c in components if c["id"] == "carrowick")
    index += [f"{own['name']} {own['version']} itself: {own['license']['name']}; "
              "see README.txt."]
    write_windows_text(os.path.join(folder, "README.txt"), "\n".join(index) + "\n")


def shipped_files(root, leave_out):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.abspath(path) != os.path.abspath(leave_out) and not os.path.islink(path):
                files.append(os.path.relpath(path, root).replace(os.sep, "/"))
    return sorted(files)


def owner(components, package, relative):
    for component in components:
        patterns = list(component.get("files", {}).get(package, []))
        if package == "windows" and "folder" in component:
            patterns.append(f"licenses/{component['folder']}/*")
        if any(fnmatch.fnmatchcase(relative, pattern) for pattern in patterns):
            return component
    return None


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def cyclonedx_licences(component):
    licence = component["license"]
    if "expression" in licence:
        return [{"expression": licence["expression"]}]
    return [{"license": dict(licence)}]


def write_sbom(package, root, out, components):
    files = {c["id"]: [] for c in components}
    for relative in shipped_files(root, out):
        component = owner(components, package, relative)
        if component is None:
            fail(f"{relative} belongs to no component of packaging/components.json")
        files[component["id"]].append({
            "type": "file",
            "bom-ref": f"file:{relative}",
            "name": relative,
            "hashes": [{"alg": "SHA-256", "content": sha256(os.path.join(root, relative))}],
        })

    def entry(component, kind):
        result = {
            "type": kind,
            "bom-ref": component["id"],
            "supplier": {"name": component["supplier"]},
            "name": component["name"],
            "version": component["version"],
            "licenses": cyclonedx_licences(component),
            "properties": [{"name": "carrowick:source", "value": component["source"]}],
        }
        if "purl" in component:
            result["purl"] = component["purl"]
        if files[component["id"]]:
            result["components"] = files[component["id"]]
        return result

    own = next(c for c in components if c["id"] == "carrowick")
    others = [c for c in components if c is not own]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    moment = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch else \
        datetime.datetime.now(datetime.timezone.utc)
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": f"urn:uuid:{uuid.uuid4()}",
        "version": 1,
        "metadata": {
            "timestamp": moment.replace(microsecond=0).isoformat().replace("+00:00", "Z"),
            "component": entry(own, "application"),
            "supplier": {"name": own["supplier"]},
            "properties": [{"name": "carrowick:package", "value": package}],
        },
        "components": [entry(c, "library") for c in others],
        "dependencies": [{"ref": own["id"], "dependsOn": [c["id"] for c in others]}] +
                        [{"ref": c["id"]} for c in others],
    }
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(bom, f, indent=1, ensure_ascii=False)
        f.write("\n")


def debian_block(text):
    """A text as a continuation field of a Debian control file."""
    lines = [line.rstrip() for line in text.strip("\n").splitlines()]
    return "\n".join(" " + line if line else " ." for line in lines)


def write_copyright(out, components, sources):
    own = next(c for c in components if c["id"] == "carrowick")
    compiled_in = [c for c in components if not c.get("files")]
    paragraphs = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        f"Upstream-Name: carrowick\n"
        "Comment: The programs carrowick and carrowick-migrate have SQLite and\n"
        " SQLite3 Multiple Ciphers compiled in; their terms follow. The Qt\n"
        " libraries and the C++ runtime come from Debian's own packages.",
        "Files: *\n"
        f"Copyright: {own['supplier']}\n"
        "License: no-licence-granted\n" + debian_block(
            f"{own['license']['name']}. All rights are reserved by the copyright holder."),
    ]
    for component in compiled_in:
        texts = "\n\n".join(licence_text(e, sources) for e in component["texts"])
        paragraphs.append(
            f"Files: {component['id']}/*\n"
            f"Copyright: {component.get('copyright', component['supplier'])}\n"
            f"License: {component['id']}-terms\n"
            + debian_block(f"{component['name']} {component['version']}, {component['source']}. "
                           f"SPDX: {licence_summary(component)}.\n\n{texts}"))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n\n".join(paragraphs) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--project-version", required=True)
    parser.add_argument("--sqlite3mc", required=True)
    parser.add_argument("command", choices=["licenses", "sbom", "copyright"])
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    sources = Sources(args.project_version, args.sqlite3mc)
    package = args.arguments[0] if args.command == "sbom" and args.arguments else \
        "windows" if args.command == "licenses" else "deb"
    components = load_components(sources, package)
    if args.command == "licenses" and len(args.arguments) == 1:
        write_licenses(args.arguments[0], components, sources)
    elif args.command == "sbom" and len(args.arguments) == 3 and args.arguments[0] in ("windows", "deb"):
        write_sbom(args.arguments[0], args.arguments[1], args.arguments[2], components)
    elif args.command == "copyright" and len(args.arguments) == 1:
        write_copyright(args.arguments[0], components, sources)
    else:
        parser.error("wrong arguments for " + args.command)


if __name__ == "__main__":
    main()
