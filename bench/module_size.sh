#!/usr/bin/env bash
# The size of the shipped module beside a peer: a competing self-extracting module with a window
# (161,280 bytes), our goal (120 KiB) and the moonshot (104,960 bytes). Then what each section
# costs the file and, when the module's build tree is beside it, its largest functions: the module
# is linked once more with its symbols kept, into a temporary file.
#
#   bash bench/module_size.sh [build/win32/zebsfx.exe]      TOP=N sets the number of functions
set -euo pipefail
MODULE=${1:-build/win32/zebsfx.exe}
if [[ ! -f "$MODULE" ]]; then
  echo "module size: $MODULE is not built" >&2
  exit 1
fi
size=$(stat -c %s "$MODULE")
printf '%-34s %9s bytes\n' "zebsfx.exe (i686, this build)" "$size" \
  "peer module with a window" 161280 "goal (120 KiB)" 122880 "moonshot" 104960
printf 'zebsfx.exe is %d%% of the peer; %s the goal\n' $((size * 100 / 161280)) \
  "$([[ $size -le 122880 ]] && echo within || echo above)"

OBJDUMP=${OBJDUMP:-i686-w64-mingw32-objdump}
NM=${NM:-i686-w64-mingw32-nm}
if ! command -v "$OBJDUMP" >/dev/null || ! command -v python3 >/dev/null; then
  echo "(no $OBJDUMP or python3: no section table)"
  exit 0
fi
MODULE="$MODULE" OBJDUMP="$OBJDUMP" NM="$NM" TOP="${TOP:-15}" python3 - <<'PY'
import os, re, shlex, subprocess, tempfile

module, objdump, nm = os.environ['MODULE'], os.environ['OBJDUMP'], os.environ['NM']

def sections(path):
    """(name, file offset, content size, memory size) of each section, in file order."""
    found = []
    lines = subprocess.run([objdump, '-h', path], capture_output=True, text=True).stdout.split('\n')
    for line, flags in zip(lines, lines[1:]):
        m = re.match(r'\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+\S+\s+([0-9a-f]+)', line)
        if m:
            found.append((m.group(1), int(m.group(4), 16) if 'CONTENTS' in flags else None,
                          int(m.group(2), 16)))
    return found

# A section costs the file its content rounded up to the file alignment; the rest of its memory
# is zero-filled by the loader and costs nothing.
total = os.path.getsize(module)
table = sections(module)
stored = sorted((offset, name, size) for name, offset, size in table if offset is not None)
print('\n%-10s %9s %9s' % ('section', 'file', 'content'))
print('%-10s %9d' % ('headers', stored[0][0] if stored else total))
for i, (offset, name, size) in enumerate(stored):
    end = stored[i + 1][0] if i + 1 < len(stored) else total
    print('%-10s %9d %9d' % (name, end - offset, size))
for name, offset, size in table:
    if offset is None:
        print('%-10s %9d %9d  (zero-filled)' % (name, 0, size))

# The largest functions: the link command of the build tree, without -s, into a temporary file.
tree = os.path.dirname(os.path.abspath(module))
if not os.path.exists(os.path.join(tree, 'build.ninja')):
    raise SystemExit
commands = subprocess.run(['ninja', '-C', tree, '-t', 'commands', os.path.basename(module)],
                          capture_output=True, text=True).stdout.strip().split('\n')
link = next((part for part in commands[-1].split(' && ') if ' -o ' in part), None)
if link is None:
    raise SystemExit
with tempfile.TemporaryDirectory() as scratch:
    unstripped = os.path.join(scratch, 'zebsfx.exe')
    words = [w for w in shlex.split(link) if w != '-s' and not w.startswith('-Wl,--out-implib')]
    words[words.index('-o') + 1] = unstripped
    if subprocess.run(words, cwd=tree, capture_output=True).returncode != 0:
        print('\n(relinking with symbols failed: no function sizes)')
        raise SystemExit
    text = next(((offset, size) for name, offset, size in sections(unstripped)
                 if name == '.text'), None)
    symbols = subprocess.run([nm, '-n', '-C', unstripped], capture_output=True,
                             text=True).stdout.split('\n')
    code = []
    for line in symbols:
        m = re.match(r'([0-9a-f]+) ([tT]) (.*)', line)
        if m and not m.group(3).startswith('.'):
            code.append((int(m.group(1), 16), m.group(3)))
    sized = []
    for (address, name), (following, _) in zip(code, code[1:]):
        if following > address:
            sized.append((following - address, name))
    sized.sort(reverse=True)
    top = int(os.environ['TOP'])
    print('\nlargest functions (bytes of .text)')
    for size, name in sized[:top]:
        print('%7d  %s' % (size, name[:100]))
PY
