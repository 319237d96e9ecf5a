# Makes the files the docs' checked examples read from the reports Capscout wrote under Wine
# (tests/fuzz/reader_corpus) and the package's examples: run in the examples' scratch folder, with the source tree as $1.
set -euo pipefail
corpus=$1/tests/fuzz/reader_corpus
mkdir -p default vs1
cp "$corpus/wine-default" default/DeviceDump.txt
cp "$corpus/wine-vertex-shader-1" vs1/DeviceDump.txt
cp default/DeviceDump.txt DeviceDump.txt
# The example files the package installs (a requirements file, a sweep file).
cp "$1"/packaging/examples/* .
# As customers send it: saved as "Unicode", pasted back with blanks at the line ends, saved
# as UTF-16 without its mark, zipped.
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE default/DeviceDump.txt; } >unicode.txt
sed 's/\r$/ \r/' default/DeviceDump.txt >pasted.txt
iconv -f UTF-8 -t UTF-16LE default/DeviceDump.txt >no-mark.txt
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").write(sys.argv[2])' DeviceDump.zip DeviceDump.txt
# The default sweep's seven reports, as scripts/sweep --out sweep-results left them (the other
# five are kept here), with the time the fleet's examples show; and a damaged copy of one.
mkdir -p sweep-results/default sweep-results/vertex-shader-1 damaged
cp default/DeviceDump.txt sweep-results/default/
cp vs1/DeviceDump.txt sweep-results/vertex-shader-1/
touch -d 2026-12-24T09:17:27Z sweep-results/*/DeviceDump.txt
sed '5s/Vertex: 3\.0 /Vertex: 3. /' default/DeviceDump.txt >damaged/DeviceDump.txt
