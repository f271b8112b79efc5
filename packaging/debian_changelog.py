#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the Debian package's changelog.Debian.gz from the releases of the AppStream metainfo.

Usage: debian_changelog.py METAINFO VERSION REVISION MAINTAINER OUTPUT

The metainfo holds the release notes once; each of its releases becomes one changelog entry,
newest first, versioned VERSION-REVISION for the newest and RELEASE-1 for the older ones. Fails
when the newest release is not VERSION, the project's version, so that a new version cannot be
built without its notes. The output is compressed without a time stamp, as Debian asks.
"""
import datetime
import email.utils
import gzip
import sys
import textwrap
import xml.etree.ElementTree as ElementTree

WIDTH = 78  # changelog lines stay within 80 columns


def words(element):
    return " ".join("".join(element.itertext()).split())


def items(release):
    """The release's notes as changelog items: each paragraph and each list item."""
    description = release.find("description")
    if description is None:
        return ["Release " + release.get("version") + "."]
    notes = []
    for element in description:
        if element.tag == "p":
            notes.append(words(element))
        elif element.tag in ("ul", "ol"):
            notes += [words(item) for item in element.findall("li")]
    return notes


def entry(release, version, maintainer):
    date = datetime.datetime.strptime(release.get("date"), "%Y-%m-%d")
    stamp = email.utils.format_datetime(date.replace(tzinfo=datetime.timezone.utc))
    lines = [f"rotavex ({version}) bookworm; urgency=medium", ""]
    for note in items(release):
        lines += textwrap.wrap(note, WIDTH, initial_indent="  * ", subsequent_indent="    ")
    lines += ["", f" -- {maintainer}  {stamp}", ""]
    return "\n".join(lines)


def main():
    metainfo, version, revision, maintainer, output = sys.argv[1:]
    releases = ElementTree.parse(metainfo).getroot().findall("releases/release")
    if not releases or releases[0].get("version") != version:
        newest = releases[0].get("version") if releases else "none"
        sys.exit(f"{metainfo}: the newest release is {newest}, the project's version is "
                 f"{version}: add a <release> with its date and notes")
    entries = [entry(releases[0], f"{version}-{revision}", maintainer)]
    entries += [entry(r, r.get("version") + "-1", maintainer) for r in releases[1:]]
    with open(output, "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", mtime=0,
                                                  filename="") as f:
        f.write("\n".join(entries).encode())


if __name__ == "__main__":
    main()
