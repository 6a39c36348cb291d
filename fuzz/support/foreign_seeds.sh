#!/usr/bin/env bash
# Writes the index fuzzer's seeds over tables that other programs changed: a collection of 300 recipes
# written by the program, changed without its index by python3-dbf, by Perl XBase, or saved as an office
# suite saves a table (dBase III with its texts in a DBT file, through python3-dbf), and then opened by
# the program again, which builds the index anew and edits a few recipes. Each index is kept as
# fuzz/corpus/cdx/recetas-after-<program>.cdx.
#   fuzz/support/foreign_seeds.sh <make_fuzz_seeds> <corpus folder>
# (make_fuzz_seeds is built in build-fuzz/fuzz by tools/fuzz.sh.) Needs /usr/bin/python3 with python3-dbf
# and perl with XBase (tools/deps.sh installs both).
set -euo pipefail
make=$1
out=$2/cdx
python=/usr/bin/python3
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Titles changed in place, codes changed, recipes deleted and appended; the same choices every run.
edit_python3_dbf() {
  "$python" - "$1/recetas.dbf" <<'PY'
import random, sys
import dbf
rng = random.Random(11)
dishes = ['Sopa', 'Tarta', 'Arroz', 'Pollo', 'Crema', 'Ensalada', 'Gazpacho', 'Lentejas', 'Ñoquis', 'Flan']
words = ['de ajo', 'de la abuela', 'con tomate', 'al horno', 'de limón', 'a la sartén', 'marinera']
def title():
    return '%s %s %d' % (rng.choice(dishes), rng.choice(words), rng.randrange(1000))
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_WRITE)
n = len(t)
for i in rng.sample(range(n), 60):
    with t[i] as r:
        r.retitulo = title()
for i in rng.sample(range(n), 15):
    with t[i] as r:
        r.recodigo = 'P%05d' % rng.randrange(100000)
for i in rng.sample(range(n), 10):
    dbf.delete(t[i])
for k in range(30):
    t.append({'recodigo': 'N%04d' % k, 'retitulo': title(), 'replato': str(1 + k % 5), 'retipo': 'GUISOS',
              'reautor': rng.choice(['María García', 'Juan Pérez', '']), 'revalorac': 'Buena', 'revaorden': 3,
              'reepoca': 1111, 'redificu': 2, 'recalori': 2, 'reincorp': 1})
t.close()
PY
}

edit_perl_xbase() {
  perl - "$1/recetas.dbf" <<'PL'
use strict;
use warnings;
use XBase;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my @dishes = ('Sopa', 'Tarta', 'Arroz', 'Pollo', 'Crema', 'Ensalada', 'Gazpacho', 'Lentejas', "\xD1oquis", 'Flan');
my @words = ('de ajo', 'de la abuela', 'con tomate', 'al horno', "de lim\xF3n", "a la sart\xE9n", 'marinera');
my $seed = 17;
sub pick { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed % $_[0]; }
sub title { return $dishes[pick(scalar @dishes)] . ' ' . $words[pick(scalar @words)] . ' ' . pick(1000); }
my $last = $t->last_record;
for (1 .. 60) { $t->update_record_hash(pick($last + 1), RETITULO => title()) or die $t->errstr; }
for (1 .. 15) { $t->update_record_hash(pick($last + 1), RECODIGO => sprintf('X%05d', pick(100000))) or die $t->errstr; }
for (1 .. 10) { $t->delete_record(pick($last + 1)) or die $t->errstr; }
for my $k (0 .. 29) {
  $t->set_record_hash($t->last_record + 1, RECODIGO => sprintf('L%04d', $k), RETITULO => title(),
                      REPLATO => 1 + $k % 5, RETIPO => 'POSTRES', REAUTOR => 'Ana L' . "\xF3" . 'pez',
                      REVALORAC => 'Excelente', REVAORDEN => 1, REEPOCA => 1111, REDIFICU => 2,
                      RECALORI => 2, REINCORP => 1) or die $t->errstr;
}
$t->close;
PL
}

edit_office() {
  "$python" - "$1" <<'PY'
import os, random, sys
import dbf
folder = sys.argv[1]
rng = random.Random(23)
old = dbf.Table(os.path.join(folder, 'recetas.dbf'))
old.open(dbf.READ_ONLY)
new = dbf.Table(os.path.join(folder, 'nueva.dbf'), '; '.join(old.structure()), dbf_type='db3',
                codepage='cp1252')
new.open(dbf.READ_WRITE)
for r in old:
    if not dbf.is_deleted(r):
        new.append(tuple(r))
old.close()
for i in rng.sample(range(len(new)), 40):
    with new[i] as r:
        r.retitulo = 'Guiso de la casa %d' % rng.randrange(1000)
        r.reprepar = 'Rehogar la cebolla.\r\nAñadir el caldo.'
for k in range(20):
    new.append({'recodigo': 'O%04d' % k, 'retitulo': 'Tortilla de la abuela %d' % k, 'replato': '1',
                'retipo': 'GUISOS', 'reepoca': 1111, 'redificu': 2, 'recalori': 2, 'reincorp': 1})
new.close()
os.remove(os.path.join(folder, 'recetas.dbf'))
os.rename(os.path.join(folder, 'nueva.dbf'), os.path.join(folder, 'recetas.dbf'))
os.rename(os.path.join(folder, 'nueva.dbt'), os.path.join(folder, 'recetas.dbt'))
PY
}

for program in python3-dbf perl-xbase office; do
  dir="$work/$program"
  "$make" --table "$dir" 300
  "edit_${program//-/_}" "$dir"
  "$make" --reopen "$dir"
  cp "$dir/recetas.cdx" "$out/recetas-after-$program.cdx"
  echo "$out/recetas-after-$program.cdx: $(stat -c %s "$out/recetas-after-$program.cdx") bytes"
done
