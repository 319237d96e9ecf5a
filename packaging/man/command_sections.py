#!/usr/bin/env python3
"""A help2man include of the commands that have a --help of their own.

    command_sections.py PROGRAM OUTPUT

For each COMMAND in PROGRAM's --help (its "Commands:" list) whose `PROGRAM COMMAND --help`
begins "Usage: PROGRAM COMMAND", a section "PROGRAM COMMAND" holds that help as a man page
shows it: its usage, its paragraphs, and each option of a list as a tagged paragraph. So the
page says what `capscout-fleet serve --help` says, as it says it. No such command: no OUTPUT.
"""
import os
import re
import subprocess
import sys


def run(*argv):
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.stdout


def commands(help_text):
    found, inside = [], False
    for line in help_text.split('\n'):
        if re.match(r'^[A-Z][A-Za-z ]*(\(.*\))?:$', line):
            inside = line.startswith('Commands')
        elif inside:
            m = re.match(r'^  ([a-z][a-z-]*)( |$)', line)
            if m:
                found.append(m.group(1))
    return found


def roff(text):
    """Text as roff reads it: backslashes and minus signs kept, no line read as a request."""
    text = text.replace('\\', '\\e').replace('-', '\\-')
    return ('\\&' + text) if text[:1] in ('.', "'") else text


def section(program, command, text):
    lines = text.rstrip('\n').split('\n')
    out = [f'[{program.upper()} {command.upper()}]']
    paragraph = []

    def flush():
        if paragraph:
            out.append('.PP')
            out.extend(roff(l) for l in paragraph)
            paragraph.clear()

    for line in lines:
        usage = re.match(r'^Usage: (.*)$', line)
        item = re.match(r'^  +(-[-\w]+(?: [A-Z][\w:]*)?|[a-z][\w=-]*)  +(.*)$', line)
        if usage:
            out += ['.PP', '.B ' + roff(usage.group(1))]
        elif item:
            flush()
            out += ['.TP', '.B ' + roff(item.group(1)), roff(item.group(2))]
        elif re.match(r'^ {10,}\S', line) and out[-1] != '.PP':
            out.append(roff(line.strip()))  # a description carried on
        elif not line.strip():
            flush()
        elif line.endswith(':') and not line.startswith(' '):
            flush()
            out += ['.PP', '.B ' + roff(line)]
        else:
            paragraph.append(line.strip())
    flush()
    return '\n'.join(out) + '\n'


def main(program, output):
    name = os.path.basename(program)
    parts = []
    for command in commands(run(program, '--help')):
        text = run(program, command, '--help')
        if text.startswith(f'Usage: {name} {command}'):
            parts.append(section(name, command, text))
    if os.path.exists(output):
        os.remove(output)
    if parts:  # none: no file, which help2man's --opt-include passes over
        with open(output, 'w', encoding='utf-8') as f:
            f.write('\n'.join(parts))
    return 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
