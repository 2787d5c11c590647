# Sourced by demo.sh: keeps the logs of earlier runs instead of writing over them.

# rotate_log <file> [keep]: renames <file> to <file>.1, <file>.1 to <file>.2 and so on, so
# that the last <keep> earlier logs (default 5) stay; the one beyond them is removed. A
# file that does not exist leaves everything as it is.
rotate_log() {
  local file=$1 keep=${2:-5} i
  if [ ! -e "$file" ]; then
    return 0
  fi
  rm -f -- "$file.$keep"
  for ((i = keep - 1; i >= 1; i--)); do
    if [ -e "$file.$i" ]; then
      mv -f -- "$file.$i" "$file.$((i + 1))"
    fi
  done
  mv -f -- "$file" "$file.1"
}
