#!/usr/bin/env bash
# scripts/start opens the folder the program would open, by asking it, and passes every path
# through byte for byte. It runs here from a copy of the tree whose path holds a space, a
# byte that is not UTF-8 and a line end, with the install and the build left out and, in
# place of the window, a program that notes what the real one would open.
# Usage: arranque.sh <source folder> <program> <scratch folder>
set -euo pipefail
fuente=$1 programa=$(realpath "$2") base=$3
rm -rf "$base"
mkdir -p "$base"
arbol=$base/$'árbol \xff\nfin'
mkdir -p "$arbol/scripts" "$arbol/build/ormelan/ormelan-app-dravel"
cp "$fuente/scripts/start" "$arbol/scripts/start"
printf '#!/usr/bin/env bash\n' >"$arbol/scripts/install-deps"
printf '#!/usr/bin/env bash\n' >"$arbol/scripts/build"
# With arguments, the real program; without, in place of the window, the folder the real one
# opens, as `ormelan carpeta` prints it, and whether it holds a community.
falso=$arbol/build/ormelan/ormelan-app-dravel/ormelan
{
  printf '#!/usr/bin/env bash\n'
  printf 'if (($#)); then exec %q "$@"; fi\n' "$programa"
  printf '%q carpeta >%q; echo $? >%q\n' "$programa" "$base/abierta" "$base/codigo"
} >"$falso"
chmod +x "$falso"
ejemplo=$arbol/build/ejemplo

fallos=0
# caso NAME FOLDER EXPECTED [VAR=value...]: scripts/start, run in FOLDER with ORMELAN_HOME
# unset and the variables given, opens the window on EXPECTED, which holds a community.
caso() {
  local nombre=$1 aqui=$2 esperada=$3
  shift 3
  rm -f "$base/abierta" "$base/codigo"
  if ! (cd "$aqui" && env -u ORMELAN_HOME "$@" bash "$arbol/scripts/start") >"$base/dicho" 2>&1; then
    echo "$nombre: scripts/start failed:" >&2
    cat -v "$base/dicho" >&2
    fallos=1
    return
  fi
  printf '%s\n' "$esperada" >"$base/esperada"
  # Before it builds it says that it builds, and that the window comes after.
  if ! head -n 1 "$base/dicho" | grep -q '^start: primero construyo el programa: .*la ventana se abre al terminar$'; then
    echo "$nombre: scripts/start did not first say that it builds:" >&2
    cat -v "$base/dicho" >&2
    fallos=1
  fi
  if ! cmp -s "$base/abierta" "$base/esperada"; then
    echo "$nombre: the window opened «$(cat -v "$base/abierta" 2>/dev/null)»," \
      "not «$(cat -v "$base/esperada")»" >&2
    fallos=1
  elif [ "$(cat "$base/codigo")" != 0 ]; then
    echo "$nombre: the folder the window opened holds no community" >&2
    fallos=1
  fi
}
# A community made in the folder by the program's own sample command.
constituida() {
  "$programa" ejemplo "$1" >/dev/null
}

mkdir -p "$base/vacía" "$base/aquí" "$base/otra"
caso "no community: the sample" "$base/aquí" "$ejemplo" "ORMELAN_HOME=$base/vacía"
caso "the sample, made once" "$base/aquí" "$ejemplo" "ORMELAN_HOME=$base/vacía"

mio=$base/$'mi ayllu \xfe\n'
constituida "$mio"
caso "ORMELAN_HOME holding a community" "$base/aquí" "$mio" "ORMELAN_HOME=$mio"

# A HOME that is not UTF-8 is not the program's: it opens ./.ormelan of the folder it runs
# in, which here holds none, though HOME's does.
casa=$base/$'casa \xff'
constituida "$casa/.ormelan"
caso "HOME not UTF-8" "$base/aquí" "$ejemplo" "HOME=$casa"
constituida "$base/otra/.ormelan"
caso "HOME not UTF-8, ./.ormelan holding one" "$base/otra" "./.ormelan" "HOME=$casa"

# A relative ORMELAN_HOME names a folder below the one the script was started in.
constituida "$base/otra/"$'rel \n'
caso "relative ORMELAN_HOME" "$base/otra" $'rel \n' $'ORMELAN_HOME=rel \n'
caso "HOME holding a community" "$base/aquí" "$base/otra/.ormelan" "HOME=$base/otra"

exit "$fallos"
