#!/usr/bin/env bash
# `cmake --install --strip` into a folder of its own, as the README installs: the program and
# its module come without symbols or debugging sections, the program answers with its version
# and finds its module, and the desktop entry and the AppStream metadata pass their
# validators.
# Usage: instalacion.sh <build folder> <install folder> <version>
set -euo pipefail
build=$1 destino=$2 version=$3
validar_escritorio=/usr/bin/desktop-file-validate  # desktop-file-utils
validar_appstream=/usr/bin/appstreamcli             # appstream
leer_elf=/usr/bin/readelf                           # binutils (build-essential)
for herramienta in "$validar_escritorio" "$validar_appstream" "$leer_elf"; do
  [ -x "$herramienta" ] || { echo "$herramienta is missing: run scripts/install-deps" >&2; exit 1; }
done
rm -rf "$destino"
cmake --install "$build" --prefix "$destino" --strip >/dev/null
programa=$destino/bin/ormelan
entrada=$destino/share/applications/org.ayllu.ormelan.desktop
icono=$destino/share/icons/hicolor/scalable/apps/org.ayllu.ormelan.svg
metainfo=$destino/share/metainfo/org.ayllu.ormelan.metainfo.xml
leeme=$destino/share/doc/ormelan/README.md
for archivo in "$programa" "$entrada" "$icono" "$metainfo" "$leeme"; do
  [ -f "$archivo" ] || { echo "not installed: $archivo" >&2; exit 1; }
done
[ "$("$programa" --version)" = "ormelan $version" ] || { echo "wrong --version" >&2; exit 1; }
# The help tells what the program does not do itself, and sends nowhere for it.
"$programa" --help | grep -q '^lo que ormelan no hace:$' ||
  { echo "--help does not tell what the program does not do" >&2; exit 1; }
# The accessibility bridge's module, found through the program's run path, not the build's.
modulos=$(find "$destino" -name libdravel_atk_motor.so -printf '%h\n')
[ -n "$modulos" ] || { echo "not installed: libdravel_atk_motor.so" >&2; exit 1; }
ruta=$("$leer_elf" -d "$programa" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "${ruta//\$ORIGIN/$destino/bin}" -ef "$modulos" ] ||
  { echo "the program's run path \"$ruta\" does not name $modulos" >&2; exit 1; }
for binario in "$programa" "$modulos/libdravel_atk_motor.so"; do
  if "$leer_elf" -S "$binario" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
    echo "not stripped: $binario" >&2
    exit 1
  fi
done
"$validar_escritorio" "$entrada"
"$validar_appstream" validate --no-net --pedantic "$metainfo"
grep -q "<release version=\"$version\"" "$metainfo"
grep -qx "Icon=org.ayllu.ormelan" "$entrada"
grep -qx "Exec=ormelan" "$entrada"
echo "instalación válida en $destino"
