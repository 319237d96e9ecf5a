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
# Support tickets: two customers whose PCs are both called PC, and a Russian customer's report as
# Capscout wrote it (its names in code page 1251) and as Notepad saved it again (UTF-8).
mkdir -p tickets/4711 tickets/4712 tickets/4713 tickets/4714
sed '1s/.*/PC\r/' default/DeviceDump.txt >tickets/4711/DeviceDump.txt
sed '1s/.*/PC\r/' vs1/DeviceDump.txt >tickets/4712/DeviceDump.txt
{ printf '\xcf\xca-\xc2\xc0\xd1\xdf\r\n'; tail -n +2 default/DeviceDump.txt; } >tickets/4713/DeviceDump.txt
{ printf '\xef\xbb\xbf'; iconv -f CP1251 -t UTF-8 tickets/4713/DeviceDump.txt; } >tickets/4714/DeviceDump.txt
touch -d 2026-12-24T09:17:27Z tickets/*/DeviceDump.txt
