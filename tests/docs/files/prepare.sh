# Makes the files the docs' checked examples read from the reports Capscout wrote under Wine
# (tests/fuzz/reader_corpus): run in the examples' scratch folder, with the source tree as $1.
set -euo pipefail
corpus=$1/tests/fuzz/reader_corpus
mkdir -p default vs1
cp "$corpus/wine-default" default/DeviceDump.txt
cp "$corpus/wine-vertex-shader-1" vs1/DeviceDump.txt
cp default/DeviceDump.txt DeviceDump.txt
# As customers send it: saved as "Unicode", pasted back with blanks at the line ends, saved
# as UTF-16 without its mark, zipped.
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE default/DeviceDump.txt; } >unicode.txt
sed 's/\r$/ \r/' default/DeviceDump.txt >pasted.txt
iconv -f UTF-8 -t UTF-16LE default/DeviceDump.txt >no-mark.txt
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").write(sys.argv[2])' DeviceDump.zip DeviceDump.txt
