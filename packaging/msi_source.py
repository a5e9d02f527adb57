#!/usr/bin/env python3
"""Writes the WiX source (for Debian's wixl) of the Windows installer.

Usage: msi_source.py FOLDER VERSION > carrowick.wxs

wixl takes ASCII texts only: the product's and the Start-menu entry's names
are "Carrowick" here, and scripts/build-msi.sh gives them their Chinese names
in the built database.

FOLDER is the installed tree as it lands in "Program Files\\Carrowick". The
component GUIDs follow from the files' paths, so that every version names a
file's component alike; the product code follows from the version, and the
upgrade code never changes: a newer installer replaces an older one.
"""
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

# Never change: Windows Installer finds the installed Carrowick by it.
UPGRADE_CODE = "6F1C3E52-8B7A-4D2E-9C41-0A5D7E2B9F13"
NAMESPACE = uuid.UUID(UPGRADE_CODE)
PROGRAM = "carrowick.exe"


def guid(text):
    return str(uuid.uuid5(NAMESPACE, text)).upper()


def ident(prefix, relative):
    # Identifiers take letters, digits, '_' and '.' only, 72 characters at most.
    return prefix + "_" + guid(relative).replace("-", "")[:24]


def directory(lines, root, relative, depth):
    here = os.path.join(root, relative)
    pad = "  " * depth
    for name in sorted(os.listdir(here)):
        path = os.path.join(relative, name) if relative else name
        full = os.path.join(root, path)
        if os.path.isdir(full):
            lines.append(f"{pad}<Directory Id={quoteattr(ident('d', path))} Name={quoteattr(name)}>")
            directory(lines, root, path, depth + 1)
            lines.append(f"{pad}</Directory>")
            continue
        key = path.replace(os.sep, "\\")
        lines.append(f"{pad}<Component Id={quoteattr(ident('c', key))} Guid={quoteattr(guid(key.lower()))} Win64=\"yes\">")
        lines.append(f"{pad}  <File Id={quoteattr(ident('f', key))} Name={quoteattr(name)} "
                     f"Source={quoteattr(path.replace(os.sep, '/'))} KeyPath=\"yes\"/>")
        lines.append(f"{pad}</Component>")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: msi_source.py FOLDER VERSION")
    root, version = sys.argv[1], sys.argv[2]
    if not os.path.isfile(os.path.join(root, PROGRAM)):
        sys.exit(f"msi_source.py: no {PROGRAM} in {root}")
    lines = []
    directory(lines, root, "", 5)
    components = [line.split('"')[1] for line in lines if line.lstrip().startswith("<Component ")]
    components.append("StartMenuEntry")
    refs = "\n".join(f"      <ComponentRef Id=\"{c}\"/>" for c in components)
    files = "\n".join(lines)
    print(f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{guid('product ' + version)}" Name="Carrowick" Version="{version}"
           Manufacturer="Carrowick" UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine" Description="Carrowick {version}"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Carrowick is already installed."/>
    <Media Id="1" Cabinet="carrowick.cab" EmbedCab="yes"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Carrowick">
{files}
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenuEntry" Guid="{guid('start menu entry')}" Win64="yes">
          <Shortcut Id="ProgramShortcut" Name="Carrowick" Target="[INSTALLDIR]{PROGRAM}" WorkingDirectory="INSTALLDIR"/>
          <RegistryValue Root="HKLM" Key="Software\\Carrowick" Name="StartMenuEntry" Type="integer" Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Carrowick" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>""")


if __name__ == "__main__":
    main()
