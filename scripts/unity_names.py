#!/usr/bin/env python3
"""Names that two files of one test program both define for themselves.

The test programs compile their units in batches (ZEVRIN_UNITY_TESTS). Two files of one batch
that each define a helper of their own under the same name fail to compile when the two agree
on the parameters; when they do not, both compile, and a call in one file may silently take the
other file's overload. This builds the test programs' units one by one, without optimisation or
inlining (so that every helper keeps its symbol), in a scratch build folder, and lists every
local function name (static, or in an unnamed namespace, members of classes there included)
that comes from two or more source files of one program. A helper a shared header defines is
one definition, however many units include it.

  scripts/unity_names.py [--build x64-2013|x64-2012] [--jobs N]

Exits 1 when it finds such a name, 0 when none, 2 when the scratch build fails.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILDS = {"x64-2013": ("x86_64", "2013"), "x64-2012": ("x86_64", "2012")}
ANON = "(anonymous namespace)::"


def test_programs():
    """The programs tests/CMakeLists.txt makes with zevrin_test()."""
    with open(os.path.join(ROOT, "tests", "CMakeLists.txt"), encoding="utf-8") as f:
        return sorted(set(re.findall(r"^\s*zevrin_test\(\s*(\w+)", f.read(), re.M)))


def configure(build_dir, arch, host):
    if os.path.exists(os.path.join(build_dir, "build.ninja")):
        return
    # Every local helper kept as a symbol of its own.
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja",
                    f"-DCMAKE_TOOLCHAIN_FILE={ROOT}/cmake/mingw-{arch}.cmake",
                    f"-DZEVRIN_HOST_VERSION={host}", "-DZEVRIN_UNITY_TESTS=OFF",
                    "-DZEVRIN_TEST_OPTIMIZE=-O0;-fno-inline"],
                   check=True, stdout=subprocess.DEVNULL)


def program_objects(build_dir, programs):
    """{program: [object path relative to the build folder]} of the programs' C++ units."""
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "targets", "all"], check=True,
                         capture_output=True, text=True).stdout
    objects = collections.defaultdict(list)
    pattern = re.compile(r"^(tests/CMakeFiles/(\w+)\.dir/\S+\.cpp\.obj):")
    for line in out.splitlines():
        m = pattern.match(line)
        if m and m.group(2) in programs:
            objects[m.group(2)].append(m.group(1))
    return objects


def strip_groups(text, opening, closing):
    """text without its bracketed groups (nested ones included)."""
    out, depth = [], 0
    for c in text:
        if c == opening:
            depth += 1
        elif c == closing:
            depth -= 1
        elif depth == 0:
            out.append(c)
    return "".join(out)


def name_key(demangled):
    """The name a call would look up: no unnamed namespace, template arguments, parameters or
    return type. None for what no call names (lambdas, the compiler's own functions)."""
    if "{lambda" in demangled or demangled.startswith(("_GLOBAL__", "__tcf_", "__static_initialization")):
        return None
    name = demangled.replace(ANON, "")
    name = re.sub(r"\s+(const|volatile|&|&&)$", "", name)
    name = strip_groups(name, "<", ">") if "operator<" not in name and "operator>" not in name else name
    # The parameters are the last group in parentheses; "operator()" keeps its own pair.
    if name.endswith(")"):
        depth = 0
        for i in range(len(name) - 1, -1, -1):
            if name[i] == ")":
                depth += 1
            elif name[i] == "(":
                depth -= 1
                if depth == 0:
                    name = name[:i]
                    break
    # A template's return type comes first.
    if " " in name and not name.rstrip().endswith("operator"):
        head, _, tail = name.rpartition(" ")
        if tail and not head.endswith("operator"):
            name = tail
    return name.strip() or None


def local_functions(build_dir, obj):
    """The name keys of the object's local functions, but the standard library's and
    GoogleTest's own (instances of their templates over a file's types)."""
    out = subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", obj],
                         cwd=build_dir, check=True, capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3 or parts[1] not in ("t", "T") or parts[2].startswith("."):
            continue
        symbol = parts[2]
        # A global function defined twice fails to link: only the local ones can hide.
        if parts[1] == "T" and ANON not in symbol:
            continue
        key = name_key(symbol)
        if key and "}" not in key and not key.startswith(FOREIGN):
            found.add(key)
    return found


FOREIGN = ("std::", "__gnu_cxx::", "testing::", "nlohmann::", "__")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
INCLUDE_DIRS = [ROOT, os.path.join(ROOT, "tests"), os.path.join(ROOT, "host", "include"),
                os.path.join(ROOT, "host", "zhost"), os.path.join(ROOT, "host")]


def read(path, cache={}):
    if path not in cache:
        with open(path, encoding="utf-8", errors="replace") as f:
            cache[path] = f.read()
    return cache[path]


def our_headers(source, seen=None):
    """The headers of ours a source reads, through the headers it reads."""
    seen = set() if seen is None else seen
    for name in INCLUDE.findall(read(source)):
        for folder in [os.path.dirname(source)] + INCLUDE_DIRS:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                if path not in seen:
                    seen.add(path)
                    our_headers(path, seen)
                break
    return seen


def defines(text, key):
    """Whether source text holds the definition of a function of this name key (a member that
    the compiler writes itself: the definition of its class)."""
    parts = key.split("::")
    name = parts[-1]
    if len(parts) > 1 and (name.lstrip("~") == parts[-2] or name.startswith("operator=")):
        pattern = r"(?m)^[ \t]*(?:struct|class)[ \t]+" + re.escape(parts[-2]) + r"\b[^;]*$"
    else:
        # The name after a type (or at a line's start, a constructor), its parameters, then a body.
        pattern = (r"(?m)(?:^[ \t]*|[\w*&>][ \t]+|[*&])(?:\w+::)*" + re.escape(name) +
                   r"\s*\([^;{]*?\)[^;{]*\{")
    return re.search(pattern, text) is not None


def defined_in(key, source):
    """Which file of ours defines a unit's local function: its own source or a header of ours
    it reads; None for one of the system's or a library's."""
    for path in [source] + sorted(our_headers(source)):
        if defines(read(path), key):
            return os.path.relpath(path, ROOT)
    return None


def object_source(build_dir, obj):
    """tests/CMakeFiles/NAME.dir/PATH.cpp.obj: the source tests/PATH.cpp."""
    return os.path.join(ROOT, "tests", obj.split(".dir/", 1)[1][: -len(".obj")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", choices=sorted(BUILDS), default="x64-2013")
    parser.add_argument("--jobs", type=int, default=3)
    args = parser.parse_args()
    build_dir = os.path.join(ROOT, "build", f"unity-names-{args.build}")
    configure(build_dir, *BUILDS[args.build])
    programs = test_programs()
    objects = program_objects(build_dir, programs)
    missing = [p for p in programs if not objects.get(p)]
    if missing:
        print(f"no units found for {', '.join(missing)} in {build_dir}", file=sys.stderr)
        return 2
    every = sorted({o for objs in objects.values() for o in objs})
    if subprocess.run(["ninja", "-C", build_dir, "-j", str(args.jobs)] + every).returncode != 0:
        print("the scratch build of the test units failed", file=sys.stderr)
        return 2
    shared = 0
    for program in programs:
        units = collections.defaultdict(list)
        for obj in objects[program]:
            for key in local_functions(build_dir, obj):
                units[key].append(object_source(build_dir, obj))
        files = {key: {defined_in(key, source) for source in sources} - {None}
                 for key, sources in units.items() if len(sources) > 1}
        for key in sorted(files):
            if len(files[key]) > 1:
                shared += 1
                print(f"{program}: {key}: " + ", ".join(sorted(files[key])))
    print(f"{shared} names defined in more than one file of a program")
    return 1 if shared else 0


if __name__ == "__main__":
    sys.exit(main())
