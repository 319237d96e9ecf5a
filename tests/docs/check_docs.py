#!/usr/bin/env python3
"""The README's and the guides' checked examples run, and their links resolve.

    check_docs.py SOURCE_DIR TOOLS_DIR... [--only PAGE]
    check_docs.py --links-only DIR       the links of DIR/README.md and DIR/docs/ (installed docs)

A checked example is a fenced block whose info string is `console` (docs/dev/tests.md says how
one is written): each `$ ` line (with its `> ` continuations) is run by bash in a scratch folder
of the page, which starts as a copy of tests/docs/files/ and is kept from block to block; the
lines after it are what it must print, standard output and standard error together, where a
line `...` stands for any number of lines. Every relative link of the README and docs/ must
name a file that exists, and with `#` a heading of that page. Every command a man page's
EXAMPLES show (packaging/man/*.h2m) is a command the guides show, so the guides' checks hold it.
Exits 1 when anything differs or does not resolve (every one is told), 0 when all agree.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r'^(\s*)(`{3,}|~{3,})\s*([^`\s]*)')
LINK = re.compile(r'(?<!\!)\[[^\]]*\]\(([^)\s]+)\)|!\[[^\]]*\]\(([^)\s]+)\)')
COMMAND_TIMEOUT = 120
# The scratch folder, as the pages show it: the folder of a user who ran the examples there.
SHOWN_FOLDER = '/home/you/work'


def pages(source):
    found = [os.path.join(source, 'README.md')]
    for folder, _, files in os.walk(os.path.join(source, 'docs')):
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith('.md')]
    return sorted(found)


def blocks(text):
    """Yields (info string, number of its first line, lines) of each fenced block."""
    lines = text.split('\n')
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, info, start = m.group(2), m.group(3), i + 1
        body = []
        i += 1
        while i < len(lines) and not lines[i].strip().startswith(fence):
            body.append(lines[i][len(m.group(1)):] if lines[i].startswith(m.group(1)) else lines[i])
            i += 1
        yield info, start + 1, body
        i += 1


def anchor(heading):
    """The anchor GitHub gives a heading: lower case, punctuation gone, spaces as '-'."""
    text = heading.strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def prose_lines(text):
    """Yields (line number, line) of the lines outside fenced blocks."""
    fence = None
    for number, line in enumerate(text.split('\n'), 1):
        m = FENCE.match(line)
        if fence is None and m:
            fence = m.group(2)
        elif fence is not None:
            if line.strip().startswith(fence):
                fence = None
        else:
            yield number, line


def headings(path):
    """The anchors of a page's headings, a repeated one numbered as GitHub numbers it."""
    found, counts = set(), {}
    for _, line in prose_lines(open(path, encoding='utf-8').read()):
        h = re.match(r'^#{1,6} (.*)$', line)
        if h:
            a = anchor(h.group(1))
            n = counts.get(a, 0)
            counts[a] = n + 1
            found.add(a if n == 0 else f'{a}-{n}')
    return found


def check_links(source, page):
    problems = []
    shown = os.path.relpath(page, source)
    text = open(page, encoding='utf-8').read()
    for number, line in prose_lines(text):
        for match in LINK.finditer(re.sub(r'`[^`]*`', '``', line)):
            target = match.group(1) or match.group(2)
            if re.match(r'^[a-z]+:', target):
                continue  # a web address or mailto: not ours to check here
            path, _, fragment = target.partition('#')
            file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            inside = file == os.path.join(source, 'README.md') or file.startswith(os.path.join(source, 'docs') + os.sep)
            if not os.path.exists(file):
                problems.append(f'{shown}:{number}: link to {target}: no such file')
            elif not inside:  # the package installs the README and docs/ alone
                problems.append(f'{shown}:{number}: link to {target}: outside the README and docs/, '
                                'so the installed docs would not have it; name the file instead')
            elif fragment and file.endswith('.md') and fragment not in headings(file):
                problems.append(f'{shown}:{number}: link to {target}: no heading #{fragment} there')
    return problems


def examples(text):
    """Yields (line number, command, expected lines) of every checked block."""
    for info, start, body in blocks(text):
        if info != 'console':
            continue
        command, expected, at = None, [], start
        for offset, line in enumerate(body):
            if line.startswith('$ '):
                if command is not None:
                    yield at, command, expected
                command, expected, at = line[2:], [], start + offset
            elif line.startswith('> ') and command is not None and not expected:
                command += '\n' + line[2:]
            elif command is not None:
                expected.append(line)
        if command is not None:
            yield at, command, expected


def matches(expected, actual):
    """Whether the actual lines are the expected ones, '...' standing for any lines."""
    pieces, piece = [], []
    for line in expected:
        if line == '...':
            pieces.append(piece)
            piece = []
        else:
            piece.append(line)
    pieces.append(piece)
    if len(pieces) == 1:
        return expected == actual
    first, last, middle = pieces[0], pieces[-1], pieces[1:-1]
    if len(first) + len(last) > len(actual) or actual[:len(first)] != first:
        return False
    if last and actual[len(actual) - len(last):] != last:
        return False
    at, end = len(first), len(actual) - len(last)
    for piece in middle:  # each in order, at the first place it fits: that leaves the most room
        while at + len(piece) <= end and actual[at:at + len(piece)] != piece:
            at += 1
        if at + len(piece) > end:
            return False
        at += len(piece)
    return True


class Server:
    """A throwaway PostgreSQL cluster for a page whose checked examples use "$URL": on a socket in
    a folder of its own (shown as /run/postgresql, the socket folder of Debian's own server), no
    TCP port; the role fleet with the password fleet-pass owns the database fleet."""

    SHOWN_SOCKET = '/run/postgresql'

    def __init__(self):
        found = sorted(glob.glob('/usr/lib/postgresql/*/bin/initdb'))
        if not found:
            raise RuntimeError('no PostgreSQL server under /usr/lib/postgresql (scripts/setup installs it)')
        self.bin = os.path.dirname(found[-1])
        self.folder = tempfile.mkdtemp(prefix='docs-pg-')
        # The server will not run as root: the cluster is the postgres user's then.
        self.as_user = ['runuser', '-u', 'postgres', '--'] if os.geteuid() == 0 else []
        if self.as_user:
            shutil.chown(self.folder, 'postgres', 'postgres')
        data = os.path.join(self.folder, 'data')
        self.run(os.path.join(self.bin, 'initdb'), '-D', data, '-U', 'postgres', '-A', 'trust',
                 '-E', 'UTF8', '--locale=C', '--no-sync')
        self.run('sh', '-c', f'printf "local all fleet scram-sha-256\\nlocal all all trust\\n" >{data}/pg_hba.conf')
        self.run(os.path.join(self.bin, 'pg_ctl'), '-D', data, '-l', os.path.join(self.folder, 'log'),
                 '-w', '-t', '60', '-o', f'-k {self.folder} -c listen_addresses= -c fsync=off', 'start')
        self.run('psql', '-q', '-h', self.folder, '-U', 'postgres', '-d', 'postgres', '-c',
                 "CREATE ROLE fleet LOGIN PASSWORD 'fleet-pass'", '-c', 'CREATE DATABASE fleet OWNER fleet')
        self.url = f'postgresql://fleet@/fleet?host={self.folder}'

    def run(self, *argv):
        subprocess.run(self.as_user + list(argv), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    def stop(self):
        subprocess.run(self.as_user + [os.path.join(self.bin, 'pg_ctl'), '-D',
                       os.path.join(self.folder, 'data'), '-m', 'immediate', '-w', 'stop'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)


def run_page(source, tools, page):
    text = open(page, encoding='utf-8').read()
    found = list(examples(text))
    if not found:
        return []
    shown = os.path.relpath(page, source)
    problems = []
    scratch = tempfile.mkdtemp(prefix='docs-')
    server = Server() if any('$URL' in command for _, command, _ in found) else None
    try:
        work = os.path.join(scratch, 'work')
        shutil.copytree(os.path.join(source, 'tests', 'docs', 'files'), work, symlinks=True)
        prepare = os.path.join(work, 'prepare.sh')
        if os.path.exists(prepare):  # file times the examples show; not part of what they read
            subprocess.run(['bash', prepare, source], cwd=work, check=True)
            os.remove(prepare)
        env = dict(os.environ)
        env['PATH'] = os.pathsep.join(tools + [env.get('PATH', '')])
        env['HOME'] = scratch
        env['LC_ALL'] = 'C.UTF-8'
        env['TZ'] = 'UTC'
        env.pop('PGPASSWORD', None)
        if server:
            env['URL'], env['PGPASSWORD'] = server.url, 'fleet-pass'
        for number, command, expected in found:
            if server:
                command = command.replace(Server.SHOWN_SOCKET, server.folder)
            try:
                result = subprocess.run(['bash', '-c', 'exec 2>&1\n' + command], cwd=work, env=env,
                                        stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                        timeout=COMMAND_TIMEOUT)
                out = result.stdout.decode('utf-8', 'replace')
            except subprocess.TimeoutExpired:
                out = f'(no end within {COMMAND_TIMEOUT} seconds)'
            out = out.replace(work, SHOWN_FOLDER)
            if server:
                out = out.replace(server.folder, Server.SHOWN_SOCKET)
                command = command.replace(server.folder, Server.SHOWN_SOCKET)
            actual = [line[:-1] if line.endswith('\r') else line for line in out.split('\n')]
            if actual and actual[-1] == '':
                actual.pop()
            if not matches(expected, actual):
                problems.append(f'{shown}:{number}: $ {command}\n'
                                + '  the page shows:\n' + ''.join(f'    {l}\n' for l in expected)
                                + '  it printed:\n' + ''.join(f'    {l}\n' for l in actual))
    finally:
        if server:
            server.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return problems


def shown_commands(source):
    """Every command the README and the guides show after '$ ', in any block."""
    found = set()
    for page in pages(source):
        for _, _, body in blocks(open(page, encoding='utf-8').read()):
            found.update(line[2:] for line in body if line.startswith('$ '))
    return found


def check_man_examples(source):
    """Each command under a man page's [EXAMPLES] begins a command the guides show (the sweep
    as the source tree runs it, scripts/sweep)."""
    problems = []
    shown = shown_commands(source)
    folder = os.path.join(source, 'packaging', 'man')
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith('.h2m'):
            continue
        section = None
        for number, line in enumerate(open(os.path.join(folder, name), encoding='utf-8'), 1):
            line = line.rstrip('\n')
            if re.match(r'^\[.*\]$', line):
                section = line.strip('[]<>=').upper()
            elif section == 'EXAMPLES' and line.startswith('.B '):
                command = line[3:].replace('\\-', '-')
                in_tree = re.sub(r'^capscout-sweep ', 'scripts/sweep ', command)
                if not any(c.startswith(command) or c.startswith(in_tree) for c in shown):
                    problems.append(f'packaging/man/{name}:{number}: the example {command!r} is in no guide')
    return problems


def main(argv):
    args = argv[1:]
    only = None
    if '--only' in args:
        i = args.index('--only')
        only = args[i + 1]
        del args[i:i + 2]
    links_only = '--links-only' in args
    if links_only:
        args.remove('--links-only')
    if len(args) < (1 if links_only else 2):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source = os.path.abspath(args[0])
    tools = [os.path.abspath(t) for t in args[1:]]
    problems, checked = [], 0
    for page in pages(source):
        if only and not page.endswith(only):
            continue
        problems += check_links(source, page)
        if not links_only:
            problems += run_page(source, tools, page)
            checked += sum(1 for _ in examples(open(page, encoding='utf-8').read()))
    if not links_only and not only:
        problems += check_man_examples(source)
    for problem in problems:
        print(f'docs: {problem}', file=sys.stderr)
    print(f'docs: {checked} checked examples, {len(problems)} problems', file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
