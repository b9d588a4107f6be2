"""Writes the man page zarn.1 and the bash completion script from what the
built zarn itself prints: its help, every command's help, and every
operation's help from the catalogue, so neither can drift from the program.

    make_docs.py ZARN MAN_OUT COMPLETION_OUT
"""
import re
import subprocess
import sys

zarn, man_out, completion_out = sys.argv[1:4]


def run(*args):
    done = subprocess.run([zarn, *args], capture_output=True, text=True, check=True)
    return done.stdout


top = run("--help")
version = run("--version").split()[-1]
commands = re.findall(r"^  (\w+)\s{2,}(.*)$", top.split("Subcommands:")[1].split("\n\n")[0], re.M)
command_help = {name: run(name, "--help") for name, _ in commands}
operations = [line.split()[0] for line in run("apply", "--list").splitlines() if line and not line.startswith(" ")]
operations = list(dict.fromkeys(operations))
operation_help = {op: run("apply", op, "--help") for op in operations}


def options_of(text):
    section = text.split("Options:")[1].split("\n\n")[0] if "Options:" in text else ""
    found = []
    for flags in re.findall(r"^  (-[^ ]*(?:,--?[^ ]+)*)", section, re.M):
        found += [f for f in flags.split(",") if f.startswith("-")]
    return found


def parameters_of(text):
    section = text.split("parameters:")[1] if "parameters:" in text else ""
    return re.findall(r"^  ([\w-]+): ", section, re.M)


def roff(text):
    out = []
    for line in text.rstrip("\n").splitlines():
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out)


def verbatim(text):
    return ".nf\n" + roff(text) + "\n.fi\n"


page = [
    f'.TH ZARN 1 "" "zarn {version}" "User Commands"',
    ".SH NAME",
    "zarn \\- run the Zarn image filter and its toolkit over images",
    ".SH SYNOPSIS",
    ".B zarn",
    "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR...]",
    ".SH DESCRIPTION",
    verbatim(top),
    ".SH COMMANDS",
]
for name, summary in commands:
    page += [f".SS {name}", verbatim(command_help[name])]
page += [".SH OPERATIONS",
         "Every toolkit operation that \\fBzarn apply\\fR runs, with its parameters, "
         "their defaults and the values they accept."]
for op in operations:
    page += [f".SS {op}", verbatim(operation_help[op])]
page += [
    ".SH ENVIRONMENT",
    ".TP", ".B ZARN_PLUGIN",
    "The plug-in module to load when \\fB\\-\\-plugin\\fR is not given.",
    ".TP", ".B ZARN_SIMD",
    "\\fBplain\\fR, \\fBsse2\\fR or \\fBavx2\\fR: the vector loops the toolkit uses (default: the best this processor has).",
    ".SH FILES",
    ".TP", ".I PREFIX/lib/zarn/ZARN.FLT",
    "The plug-in module an installed zarn loads by default.",
    ".SH EXIT STATUS",
    "0 done; 1 some frame or file failed; 2 usage error; 130 interrupted.",
]
with open(man_out, "w") as f:
    f.write("\n".join(page) + "\n")

apply_params = "\n".join(
    f"    {op}) params='{' '.join(p + '=' for p in parameters_of(operation_help[op]))}' ;;" for op in operations)
command_options = "\n".join(
    f"    {name}) options='{' '.join(options_of(command_help[name]))}' ;;" for name, _ in commands)
completion = f"""# bash completion for zarn {version}; made from zarn's own help by the build.
_zarn() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} command='' operation='' i word options params
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${{COMP_WORDS[i]}}
    [[ $word == -* || $word == *=* ]] && continue
    if [[ -z $command ]]; then
      case $word in {'|'.join(n for n, _ in commands)}) command=$word ;; esac
    elif [[ $command == apply && -z $operation ]]; then
      operation=$word
    fi
  done
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "{' '.join(n for n, _ in commands)} {' '.join(options_of(top))}" -- "$cur"))
    return
  fi
  case $command in
{command_options}
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  if [[ $command == apply && -z $operation ]]; then
    COMPREPLY=($(compgen -W "{' '.join(operations)}" -- "$cur"))
    return
  fi
  if [[ $command == apply ]]; then
    params=''
    case $operation in
{apply_params}
    esac
    COMPREPLY=($(compgen -W "$params" -- "$cur"))
    if [[ ${{#COMPREPLY[@]}} -gt 0 ]]; then
      compopt -o nospace 2>/dev/null
      return
    fi
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}}
complete -F _zarn zarn
"""
with open(completion_out, "w") as f:
    f.write(completion)
