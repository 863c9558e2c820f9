#!/usr/bin/env bash
# Writes one sample file per format that a Debian tool here can produce, named
# after the format (png, zip, elf_exe, ...), into OUTDIR. A sample whose tool is
# missing is listed in OUTDIR/missing.txt with the reason, one whose tool failed
# in OUTDIR/failed.txt with the end of its output, so that the test can tell a
# skip from a fault. The tools come from scripts/packages/samples.txt.
# usage: make_samples.sh OUTDIR
set -u
out=$(mkdir -p "$1" && cd "$1" && pwd) || exit 2
cd "$out" || exit 2
rm -f missing.txt failed.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C SOURCE_DATE_EPOCH=1700000000 HOME="$work/home"
mkdir -p "$HOME"

# sample NAME "NEEDS" FUNCTION: NEEDS are commands, or files when they start with /.
# FUNCTION runs in a scratch folder of its own and writes the sample to $S.
sample() {
    local name=$1 needs=$2 fn=$3 need
    rm -f "$out/$name"
    for need in $needs; do
        if [[ $need == /* ]]; then
            [ -e "$need" ] && continue
        else
            command -v "$need" >/dev/null 2>&1 && continue
        fi
        printf '%s\t%s is not installed\n' "$name" "$need" >>missing.txt
        return
    done
    local dir="$work/$name"
    mkdir -p "$dir"
    if ! (cd "$dir" && S="$out/$name" "$fn") >"$dir.log" 2>&1 || [ ! -s "$out/$name" ]; then
        printf '%s\t%s\n' "$name" "$(tail -c 400 "$dir.log" | tr '\n\t' '  ')" >>failed.txt
        rm -f "$out/$name"
    fi
}

picture() { convert -size 16x16 gradient:red-blue "$@"; }
tone() { sox -n -r 8000 -c 1 -b 16 "$@" synth 0.2 sine 440; }
payload() { seq 1 2000 >data.txt; }

# ---- images
s_png() { picture png:"$S"; }
s_mng() { picture mng:"$S"; }
s_jng() { picture jng:"$S"; }
s_jpeg() { picture jpeg:"$S"; }
s_j2k() { picture j2k:"$S"; }
s_jp2() { picture jp2:"$S"; }
s_jxl() { picture in.png && cjxl in.png "$S"; }
s_jxl_box() { picture in.png && cjxl --container=1 in.png "$S"; }
s_gif() { picture gif:"$S"; }
s_psd() { picture psd:"$S"; }
s_tiff_le() { picture -define tiff:endian=lsb tiff:"$S"; }
s_tiff_be() { picture -define tiff:endian=msb tiff:"$S"; }
s_bigtiff() { picture tiff64:"$S"; }
s_bmp() { picture bmp:"$S"; }
s_ico16() { picture ico:"$S"; }
s_ico48() { convert -size 48x48 xc:red ico:"$S"; }
s_ico256() { convert -size 256x256 xc:red ico:"$S"; }
s_ico20() { convert -size 20x20 xc:red -size 16x16 xc:blue ico:"$S"; }
s_pcx() { picture pcx:"$S"; }
s_dcx() { picture dcx:"$S"; }
s_xpm() { picture xpm:"$S"; }
s_xbm() { picture xbm:"$S"; }
s_pbm() { picture pbm:"$S"; }
s_pbm_text() { picture -compress none pbm:"$S"; }
s_pgm() { picture pgm:"$S"; }
s_pgm_text() { picture -compress none pgm:"$S"; }
s_ppm() { picture ppm:"$S"; }
s_ppm_text() { picture -compress none ppm:"$S"; }
s_pam() { picture pam:"$S"; }
s_pfm() { picture pfm:"$S"; }
s_sgi() { picture sgi:"$S"; }
s_sun() { picture sun:"$S"; }
s_xwd() { picture xwd:"$S"; }
s_viff() { picture viff:"$S"; }
s_vips() { picture vips:"$S"; }
s_hdr() { picture hdr:"$S"; }
s_exr() { picture exr:"$S"; }
s_dds() { picture dds:"$S"; }
s_fits() { picture fits:"$S"; }
s_dpx() { picture dpx:"$S"; }
s_cin() { picture cin:"$S"; }
s_miff() { picture miff:"$S"; }
s_vicar() { picture vicar:"$S"; }
# ImageMagick writes a pixel cache beside its header, named after it
s_magick_mpc() { picture mpc:m.mpc && mv m.mpc "$S"; }
s_cals() { picture cals:"$S"; }
s_ipl_le() { picture -endian LSB ipl:"$S"; }
s_ipl_be() { picture -endian MSB ipl:"$S"; }
s_pgx() { picture pgx:"$S"; }
s_heic() { picture in.png && heif-enc -o out.heic in.png && mv out.heic "$S"; }
s_avif() { picture in.png && avifenc in.png out.avif && mv out.avif "$S"; }
s_webp() { picture in.png && cwebp -quiet in.png -o "$S"; }
# ---- audio
s_wav() { tone -t wav "$S"; }
s_aiff() { tone -t aiff "$S"; }
s_au() { tone -t au "$S"; }
s_caf() { tone -t caf "$S"; }
s_nist() { tone -t nist "$S"; }
s_sox() { tone -t sox "$S"; }
s_avr() { tone -t avr "$S"; }
s_ircam() { tone -t ircam "$S"; }
s_paf() { tone -t paf "$S"; }
s_pvf() { tone -t pvf "$S"; }
s_wve() { tone -t wve "$S"; }
s_txw() { tone -t txw "$S"; }
s_amr() { tone -t amr-nb "$S"; }
s_mat5() { tone -t mat5 "$S"; }
s_flac() { tone in.wav && flac -s -o "$S" in.wav; }
s_ogg_vorbis() { tone in.wav && oggenc -Q -o "$S" in.wav; }
s_opus() { tone -r 48000 in.wav && opusenc --quiet in.wav "$S"; }
s_wavpack() { tone in.wav && wavpack -q in.wav -o out.wv && mv out.wv "$S"; }
s_mp3_id3() { tone -r 44100 in.wav && lame --quiet --id3v2-only --tt Sample in.wav "$S"; }
s_mp3_bare() { tone -r 44100 in.wav && lame --quiet -t in.wav "$S"; }
s_mp3_mpeg2() { tone -r 22050 in.wav && lame --quiet -t in.wav "$S"; }
s_mp2() { tone -r 44100 -c 2 in.wav && twolame --quiet in.wav "$S"; }
# ---- archives and compressors
s_zip() { payload && zip -q "$S.zip" data.txt && mv "$S.zip" "$S"; }
s_zip_empty() { python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], "w").close()' "$S"; }
s_7z() { payload && 7z a -bd -bso0 out.7z data.txt && mv out.7z "$S"; }
s_gzip() { payload && gzip -c data.txt >"$S"; }
s_bzip2() { payload && bzip2 -c data.txt >"$S"; }
s_xz() { payload && xz -c data.txt >"$S"; }
s_lzma() { payload && xz --format=lzma -c data.txt >"$S"; }
s_lzip() { payload && lzip -c data.txt >"$S"; }
s_lzop() { payload && lzop -c data.txt >"$S"; }
s_lz4() { payload && lz4 -q -c data.txt >"$S"; }
s_lz4_legacy() { payload && lz4 -q -l -c data.txt >"$S"; }
s_zstd() { payload && zstd -q -c data.txt >"$S"; }
s_compress() { payload && compress -c data.txt >"$S"; }
s_lrzip() { payload && lrzip -q -o "$S" data.txt; }
s_rzip() { payload && rzip -k -o "$S" data.txt; }
s_zpaq() { payload && zpaq add out.zpaq data.txt && mv out.zpaq "$S"; }
s_arj() { payload && arj a out.arj data.txt && mv out.arj "$S"; }
s_cab() { payload && gcab -c "$S" data.txt; }
s_xar() { payload && bsdtar --format xar -cf "$S" data.txt; }
s_warc() { payload && bsdtar --format warc -cf "$S" data.txt; }
s_cpio_newc() { payload && echo data.txt | cpio --quiet -o -H newc >"$S"; }
s_cpio_bin() { payload && echo data.txt | cpio --quiet -o -H bin >"$S"; }
s_deb() {
    mkdir -p pkg/DEBIAN pkg/usr/share/doc/sample && payload && cp data.txt pkg/usr/share/doc/sample/
    printf 'Package: sample\nVersion: 1.0\nArchitecture: all\nMaintainer: Nobody <nobody@example.org>\nDescription: sample\n' >pkg/DEBIAN/control
    dpkg-deb --root-owner-group -b pkg "$S"
}
s_thin_ar() { payload && ar rcT "$S" data.txt; }
s_rpm() {
    mkdir -p top/SPECS
    printf 'Name: sample\nVersion: 1\nRelease: 1\nSummary: s\nLicense: MIT\nBuildArch: noarch\n%%description\ns\n%%files\n' >top/SPECS/sample.rpmspec
    rpmbuild --quiet -bb --define "_topdir $PWD/top" --define '_binary_payload w9.gzdio' top/SPECS/sample.rpmspec && mv top/RPMS/noarch/*.rpm "$S"
}
# ---- disk images and file systems
s_iso() { mkdir -p root && payload && mv data.txt root/ && xorriso -as mkisofs -quiet -o "$S" root; }
s_fat() { mkfs.fat -C out.img 1440 && mv out.img "$S"; }
s_fat32() { mkfs.fat -F 32 -C out.img 34000 && mv out.img "$S"; }
s_gpt() { truncate -s 2M out.img && echo 'label: gpt' | sfdisk -q out.img && mv out.img "$S"; }
s_squashfs() { mkdir -p root && payload && mv data.txt root/ && mksquashfs root "$S" -quiet -no-progress; }
s_qcow2() { qemu-img create -q -f qcow2 "$S" 1M; }
s_qed() { qemu-img create -q -f qed "$S" 1M; }
s_vmdk() { qemu-img create -q -f vmdk "$S" 1M; }
s_vdi() { qemu-img create -q -f vdi "$S" 1M; }
s_vhd() { qemu-img create -q -f vpc "$S" 1M; }
s_vhdx() { qemu-img create -q -f vhdx "$S" 1M; }
# qemu-img times its key derivation by the CPU clock and now and then finds the
# clock too coarse for so short a target; another try settles it.
s_luks() {
    local try
    for try in 1 2 3; do
        qemu-img create -q -f luks --object secret,id=k,data=sample -o key-secret=k,iter-time=50 "$S" 1M && return 0
    done
    return 1
}
# ---- documents and fonts
s_ps() { echo 'Sample' | groff -Tps >"$S"; }
s_pdf() { echo 'Sample' | groff -Tps >in.ps && ps2pdf in.ps "$S"; }
s_dvi() { echo 'Sample' | groff -Tdvi >"$S"; }
s_html() { echo 'Sample' | groff -Thtml >"$S"; }
s_man() { printf '=head1 NAME\n\nsample - a sample\n' >s.pod && pod2man s.pod >"$S"; }
s_pcl() { echo 'Sample' | groff -Tps >in.ps && gs -q -dBATCH -dNOPAUSE -sDEVICE=ljet4 -sOutputFile="$S" in.ps; }
s_pxl() { echo 'Sample' | groff -Tps >in.ps && gs -q -dBATCH -dNOPAUSE -sDEVICE=pxlmono -sOutputFile="$S" in.ps; }
s_msi() { msibuild "$S" -s 'Sample' 'Nobody' ';1033' '{12345678-1234-1234-1234-123456789ABC}'; }
s_ttf() { cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$S"; }
s_otf() { cp /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf "$S"; }
s_pfa() { cp /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1 "$S"; }
s_pfb() { t1binary /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1 "$S"; }
s_bdf() { cp /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm "$S"; }
s_pcf() {
    printf 'STARTFONT 2.1\nFONT sample\nSIZE 8 75 75\nFONTBOUNDINGBOX 1 1 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 1\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 1 0\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n' >s.bdf
    bdftopcf -o "$S" s.bdf
}
# ---- programs, object files, bytecode
hello() { printf 'int main(void) { return 0; }\n' >hello.c; }
s_elf_exe() { hello && gcc -o "$S" hello.c; }
s_elf_obj() { hello && gcc -c -o "$S" hello.c; }
s_static_lib() { hello && gcc -c hello.c && ar rcs "$S" hello.o; }
s_coff64() { printf 'f:\n ret\n' >f.s && as --64 -o f.o f.s && objcopy -O pe-x86-64 f.o "$S"; }
s_coff32() { printf 'f:\n ret\n' >f.s && as --32 -o f.o f.s && objcopy -O pe-i386 f.o "$S"; }
s_pe() {
    printf '.globl start\nstart:\n ret\n' >f.s && as --64 -o f.o f.s && objcopy -O pe-x86-64 f.o f.obj
    ld -m i386pep -e start -o "$S" f.obj
}
s_class() { printf 'public class Hello { }\n' >Hello.java && javac Hello.java && mv Hello.class "$S"; }
s_jar() { printf 'public class Hello { }\n' >Hello.java && javac Hello.java && jar cf out.jar Hello.class && mv out.jar "$S"; }
s_jmod() {
    printf 'package sample;\npublic class Hello { }\n' >Hello.java && printf 'module sample { }\n' >module-info.java
    javac -d classes module-info.java Hello.java && jmod create --class-path classes out.jmod && mv out.jmod "$S"; }
s_jks() { keytool -genkeypair -keystore "$S" -storetype jks -storepass sample -alias k -dname CN=s -keyalg EC; }
s_jceks() { keytool -genkeypair -keystore "$S" -storetype jceks -storepass sample -alias k -dname CN=s -keyalg EC; }
s_pickle() { python3 -c 'import pickle, sys; pickle.dump({"a": [1, 2]}, open(sys.argv[1], "wb"), protocol=4)' "$S"; }
s_zlib() { payload && python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(open("data.txt", "rb").read(), 9))' >"$S"; }
s_gch() { printf 'int f(void);\n' >m.h && gcc -x c-header -o "$S" m.h; }
s_gcno() { hello && gcc -ftest-coverage -c hello.c && mv hello.gcno "$S"; }
s_gcda() { hello && gcc --coverage -o hello hello.c && ./hello && mv hello.gcda "$S"; }
s_clang_pch() { printf 'int f(void);\n' >m.h && clang -x c-header -o "$S" m.h; }
s_pyc() { printf 'x = 1\n' >m.py && python3 -c 'import py_compile, sys; py_compile.compile("m.py", cfile=sys.argv[1])' "$S"; }
s_luac() { printf 'return 1\n' >m.lua && luac5.4 -o "$S" m.lua; }
s_wasm() { printf 'int f(void) { return 1; }\n' >f.c && clang --target=wasm32 -nostdlib -Wl,--no-entry -Wl,--export-all -o "$S" f.c; }
s_bc() { printf 'define i32 @f() {\n  ret i32 1\n}\n' >f.ll && llvm-as -o "$S" f.ll; }
s_terminfo() { printf 'sample|sample terminal,\n\tcols#80, lines#24,\n' >s.ti && tic -o db s.ti && cp db/s/sample "$S"; }
s_mo() { printf 'msgid "a"\nmsgstr "b"\n' >m.po && msgfmt -o "$S" m.po; }
s_tzif() { printf 'Zone Sample 0:00 - SMT\n' >zone && zic -d db zone && cp db/Sample "$S"; }
# ---- databases, keys, version control, mail
s_sqlite() { sqlite3 "$S" 'create table t(x); insert into t values (1);'; }
s_pem() { openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem -subj /CN=s -days 1 -out "$S"; }
s_der_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -outform DER -out "$S"; }
s_der() { openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=s -days 1 -outform DER -out "$S"; }
s_p12() {
    openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=s -days 1 -out c.pem
    openssl pkcs12 -export -inkey k.pem -in c.pem -passout pass:sample -out "$S"
}
gpg_key() { export GNUPGHOME="$PWD/gnupg" && mkdir -m 700 -p "$GNUPGHOME" && gpg -q --batch --passphrase '' --quick-gen-key "Sample <s@example.org>" "$@"; }
s_gpg_pub() { gpg_key ed25519 && gpg -q --export >"$S"; }
s_gpg_pub_rsa() { gpg_key rsa2048 && gpg -q --export >"$S"; }
s_kbx() { gpg_key ed25519 && cp gnupg/pubring.kbx "$S"; }
s_gpg_sig() { gpg_key ed25519 && payload && gpg -q --detach-sign -o "$S" data.txt; }
s_gpg_sym() { payload && GNUPGHOME="$PWD/gnupg" && export GNUPGHOME && mkdir -m 700 -p "$GNUPGHOME" && gpg -q --batch --passphrase sample --pinentry-mode loopback -c -o "$S" data.txt; }
s_ssh_pub() { ssh-keygen -q -t ed25519 -N '' -f k && mv k.pub "$S"; }
repo() {
    git init -q r && cd r && payload && git add data.txt
    git -c user.name=s -c user.email=s@example.org commit -q -m sample
}
s_git_object() { repo && cp ".git/objects/$(git hash-object data.txt | sed 's|^..|&/|')" "$S"; }
s_git_index() { repo && cp .git/index "$S"; }
s_git_pack() { repo && git gc -q && cp .git/objects/pack/*.pack "$S"; }
s_git_idx() { repo && git gc -q && cp .git/objects/pack/*.idx "$S"; }
s_git_bundle() { repo && git bundle create -q "$S" HEAD; }
s_mbox() { repo && git format-patch -q --root --stdout HEAD >"$S"; }
s_git_diff() { repo && echo more >>data.txt && git diff >"$S"; }
# ---- text with a telling start
s_uue() { payload && uuencode data.txt data.txt >"$S"; }
s_shar() { payload && shar -q data.txt >"$S"; }
s_json() { python3 -c 'import json, sys; json.dump({"a": [1, 2]}, open(sys.argv[1], "w"), indent=2)' "$S"; }
s_xml() { python3 -c 'import sys, xml.dom.minidom as m; open(sys.argv[1], "w").write(m.parseString("<a/>").toxml())' "$S"; }
s_utf8_bom() { printf 'text\n' | iconv -f UTF-8 -t UTF-8 >plain && printf '\357\273\277' | cat - plain >"$S"; }
s_utf16le() { printf 'text\n' | iconv -f UTF-8 -t UTF-16LE >plain && printf '\377\376' | cat - plain >"$S"; }
s_utf16be() { printf 'text\n' | iconv -f UTF-8 -t UTF-16BE >plain && printf '\376\377' | cat - plain >"$S"; }

# ---- the samples, run a few at a time
limit=$(nproc 2>/dev/null || echo 2)
run() {
    sample "$@" &
    while [ "$(jobs -rp | wc -l)" -ge "$limit" ]; do wait -n; done
}
for name in png mng jng jpeg j2k jp2 gif psd tiff_le tiff_be bigtiff bmp ico16 ico20 ico48 ico256 pcx dcx xpm xbm \
    pbm pgm ppm pbm_text pgm_text ppm_text pam pfm sgi sun xwd viff vips hdr exr dds fits dpx cin miff vicar \
    magick_mpc cals ipl_le ipl_be pgx; do
    run "$name" convert "s_$name"
done
run jxl "convert cjxl" s_jxl
run jxl_box "convert cjxl" s_jxl_box
run heic "convert heif-enc" s_heic
run avif "convert avifenc" s_avif
run webp "convert cwebp" s_webp
for name in wav aiff au caf nist sox avr ircam paf pvf wve txw amr mat5; do run "$name" sox "s_$name"; done
run flac "sox flac" s_flac
run ogg_vorbis "sox oggenc" s_ogg_vorbis
run opus "sox opusenc" s_opus
run wavpack "sox wavpack" s_wavpack
run mp3_id3 "sox lame" s_mp3_id3
run mp3_bare "sox lame" s_mp3_bare
run mp3_mpeg2 "sox lame" s_mp3_mpeg2
run mp2 "sox twolame" s_mp2
run zip zip s_zip
run zip_empty python3 s_zip_empty
run 7z 7z s_7z
for name in gzip bzip2 xz lzip lzop lz4 zstd compress lrzip rzip zpaq arj; do run "$name" "$name" "s_$name"; done
run lzma xz s_lzma
run lz4_legacy lz4 s_lz4_legacy
run cab gcab s_cab
run xar bsdtar s_xar
run warc bsdtar s_warc
run cpio_newc cpio s_cpio_newc
run cpio_bin cpio s_cpio_bin
run deb dpkg-deb s_deb
run thin_ar ar s_thin_ar
run rpm rpmbuild s_rpm
run iso xorriso s_iso
run fat mkfs.fat s_fat
run fat32 mkfs.fat s_fat32
run gpt "truncate sfdisk" s_gpt
run squashfs mksquashfs s_squashfs
for name in qcow2 qed vmdk vdi vhd vhdx luks; do run "$name" qemu-img "s_$name"; done
run ps groff s_ps
run pdf "groff ps2pdf" s_pdf
run dvi groff s_dvi
run html groff s_html
run man pod2man s_man
run pcl "groff gs" s_pcl
run pxl "groff gs" s_pxl
run msi msibuild s_msi
run ttf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf s_ttf
run otf /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf s_otf
run pfa /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1 s_pfa
run pfb "t1binary /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1" s_pfb
run bdf /usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm s_bdf
run pcf bdftopcf s_pcf
run elf_exe gcc s_elf_exe
run elf_obj gcc s_elf_obj
run static_lib "gcc ar" s_static_lib
run coff64 "as objcopy" s_coff64
run coff32 "as objcopy" s_coff32
run pe "as objcopy ld" s_pe
run class javac s_class
run jar "javac jar" s_jar
run jmod "javac jmod" s_jmod
run jks keytool s_jks
run jceks keytool s_jceks
run pyc python3 s_pyc
run pickle python3 s_pickle
run zlib python3 s_zlib
run gch gcc s_gch
run gcno gcc s_gcno
run gcda gcc s_gcda
run clang_pch clang s_clang_pch
run luac luac5.4 s_luac
run wasm "clang wasm-ld" s_wasm
run bc llvm-as s_bc
run terminfo tic s_terminfo
run mo msgfmt s_mo
run tzif zic s_tzif
run sqlite sqlite3 s_sqlite
run pem openssl s_pem
run der openssl s_der
run der_key openssl s_der_key
run p12 openssl s_p12
for name in gpg_pub gpg_pub_rsa kbx gpg_sig gpg_sym; do run "$name" gpg "s_$name"; done
run ssh_pub ssh-keygen s_ssh_pub
for name in git_object git_index git_pack git_idx git_bundle mbox git_diff; do run "$name" git "s_$name"; done
run uue uuencode s_uue
run shar shar s_shar
run json python3 s_json
run xml python3 s_xml
run utf8_bom iconv s_utf8_bom
run utf16le iconv s_utf16le
run utf16be iconv s_utf16be
wait
touch missing.txt failed.txt
