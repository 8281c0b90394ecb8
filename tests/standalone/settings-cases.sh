# The hostile settings table, sourced by hostile-settings.sh (and by the fuzzer's seed maker):
# every case is a settings file, written to stdout by settings_case NAME, and whether the
# application is to find it damaged ("kept": it keeps the file as Tromvale.settings.damaged) or
# undamaged. Needs the probe (tromvale-settings-probe, as $probe) to encode the plug-in blocks.
#
#   NAME EXPECTED
settings_table=(
    "undamaged undamaged"
    "undamaged-changed-state undamaged"
    "undamaged-no-device undamaged"
    "many-midi-inputs-within-bound undamaged"
    "size-negative kept"
    "size-all-ones kept"
    "size-past-int-max kept"
    "size-twenty-digits kept"
    "size-int-max-without-characters kept"
    "size-signed kept"
    "size-leading-zero kept"
    "size-leading-space kept"
    "size-missing kept"
    "no-dot kept"
    "characters-too-few kept"
    "characters-too-many kept"
    "characters-outside-alphabet kept"
    "characters-not-ascii kept"
    "block-length-all-ones kept"
    "block-nesting-10000 kept"
    "block-doctype-entities kept"
    "block-truncated kept"
    "block-other-plugin kept"
    "setup-rate-nan kept"
    "setup-rate-negative kept"
    "setup-rate-huge kept"
    "setup-rate-exponent-past-an-int kept"
    "setup-buffer-negative kept"
    "setup-buffer-huge kept"
    "setup-name-absurdly-long kept"
    "setup-channels-absurdly-long kept"
    "setup-unknown-device-type undamaged"
    "many-midi-inputs kept"
    "setup-text-among-elements kept"
    "nesting-in-setup kept"
    "nesting-in-root kept"
    "nesting-in-value-text kept"
    "nesting-before-root kept"
    "entities-doctype kept"
    "entity-before-markup kept"
    "invalid-utf8 kept"
    "overlong-utf8 kept"
    "utf16-file kept"
    "empty kept"
    "truncated kept"
    "binary kept"
    "binary-properties-magic kept"
    "oversized kept"
    "duplicated-values kept"
    "window-position-out-of-range kept"
    "element-not-a-setting kept"
)

# The plug-in's default state as the application saves it.
settings_state='255.VMjLgXO....O+fWarAhckI2bo8la8HRLt.iHfTlai8FYo41Y8HRUTYTK3HxO9.BOTI2asYWXrUlO7.UPRETSfjFY8HRXzQWXislHfXWXrUWY8HhLz3BLh7hO7.UPRETSfjFY8HhXxk1YnQmakM2bh.hcgwVck0iHv3RM4jSN4jSN1PiLybiLwLSLh7hO7.UPRETSfjFY8HRYtMWYsIFakIBH1EFa0UVOh.iKvHxK9vCTAIUPMARZj0iHrUlckwlHfXWXrUWY8HRKwHiKvHxK9vCTAIUPMARZj0iHxUFakE1bkIBH1EFa0UVOhDSMv3BLh7hO77BUx8Va1EFak4C.'
settings_blocks="$(cd "$(dirname "${BASH_SOURCE[0]}")/../fuzz/corpus" && pwd)"

_value() { printf '  <VALUE name="%s" val="%s"/>\n' "$1" "$2"; }
_setup() { printf '  <VALUE name="audioSetup">\n    <DEVICESETUP %s>%s</DEVICESETUP>\n  </VALUE>\n' "$1" "$2"; }
_device='deviceType="ALSA" audioOutputDeviceName="default" audioInputDeviceName="" audioDeviceRate="48000.0" audioDeviceBufferSize="512"'
_repeat() { yes "$1" | head -n "$2" | tr -d '\n'; }
_file() { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n%s</PROPERTIES>\n' "$1"; }
# A file with the plug-in state given, a set-up's attributes and children, and the rest as saved.
_settings() {
    _file "$(_value filterState "$1")
$(_setup "${2-${_device}}" "${3-}")
$(_value shouldMuteInput 1)
$(_value windowX "${4-329}")
$(_value windowY 313)
"
}
_midi_inputs() {
    local i
    for ((i = 0; i < $1; ++i)); do printf '<MIDIINPUT name="Port %d" identifier="%d"/>' "$i" "$i"; done
}

settings_case() {
    case "$1" in
        undamaged) _settings "${settings_state}" ;;
        undamaged-changed-state) _settings "$("${probe}" encode "${settings_blocks}/saved-changed")" ;;
        undamaged-no-device) _file "$(_value filterState "${settings_state}")
$(_value audioSetup "")
" ;;
        many-midi-inputs-within-bound) _settings "${settings_state}" "${_device}" "$(_midi_inputs 100)" ;;
        size-negative) _settings "-1." ;;
        size-all-ones) _settings "4294967295.AAAA" ;;
        size-past-int-max) _settings "2147483648.AAAA" ;;
        size-twenty-digits) _settings "99999999999999999999.AAAA" ;;
        size-int-max-without-characters) _settings "2147483647." ;;
        size-signed) _settings "+3.AAAA" ;;
        size-leading-zero) _settings "03.AAAA" ;;
        size-leading-space) _settings " 3.AAAA" ;;
        size-missing) _settings ".AAAA" ;;
        no-dot) _settings "AAAA" ;;
        characters-too-few) _settings "3.AAA" ;;
        characters-too-many) _settings "3.AAAAA" ;;
        characters-outside-alphabet) _settings "3.AA=A" ;;
        characters-not-ascii) _settings $'3.AA\xc3\xa9A' ;;
        block-*) _settings "$("${probe}" encode "${settings_blocks}/${1#block-}")" ;;
        setup-rate-nan) _settings "${settings_state}" "${_device/48000.0/nan}" ;;
        setup-rate-negative) _settings "${settings_state}" "${_device/48000.0/-48000}" ;;
        setup-rate-huge) _settings "${settings_state}" "${_device/48000.0/1e308}" ;;
        setup-rate-exponent-past-an-int) _settings "${settings_state}" "${_device/48000.0/1e99999999999}" ;;
        setup-buffer-negative) _settings "${settings_state}" "${_device/\"512\"/\"-2147483648\"}" ;;
        setup-buffer-huge) _settings "${settings_state}" "${_device/\"512\"/\"99999999999999\"}" ;;
        setup-name-absurdly-long) _settings "${settings_state}" "${_device/default/$(_repeat x 100000)}" ;;
        setup-channels-absurdly-long) _settings "${settings_state}" "${_device} audioDeviceOutChans=\"$(_repeat 1 100000)\"" ;;
        setup-unknown-device-type) _settings "${settings_state}" "${_device/ALSA/No Such Type}" ;;
        many-midi-inputs) _settings "${settings_state}" "${_device}" "$(_midi_inputs 10000)" ;;
        setup-text-among-elements) _settings "${settings_state}" "${_device}" 'text<MIDIINPUT name="x"><a/></MIDIINPUT>' ;;
        nesting-in-setup) _settings "${settings_state}" "${_device}" "$(_repeat '<a>' 100000)" ;;
        nesting-in-root) _file "$(_value filterState "${settings_state}")$(_repeat '<a>' 100000)" ;;
        nesting-in-value-text) _settings "${settings_state}" "${_device}" "" "$(_repeat '&lt;a&gt;' 100000)" ;;
        nesting-before-root) printf '%s' "$(_repeat '<a>' 100000)"; _settings "${settings_state}" ;;
        entities-doctype)
            printf '<?xml version="1.0"?>\n<!DOCTYPE PROPERTIES [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>\n'
            printf '<PROPERTIES>\n%s</PROPERTIES>\n' "$(_value lastStateFile '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;')" ;;
        entity-before-markup) _settings "${settings_state}" "${_device} audioOutputDeviceName=\"&<a>;\"" ;;
        invalid-utf8) _settings "${settings_state}" "${_device/default/$'\xff\xfe'}" ;;
        overlong-utf8) _settings "${settings_state}" "${_device/default/$'\xc0\xbc'a}" ;;
        utf16-file) _settings "${settings_state}" | iconv -f UTF-8 -t UTF-16 ;;
        empty) ;;
        truncated) _settings "${settings_state}" | head -c 300 ;;
        binary) for _ in $(seq 16); do printf "$(printf '\\%03o' $(seq 0 255))"; done ;;
        binary-properties-magic) printf 'PROP\377\377\377\177'; _repeat x 100 ;;
        oversized) _file "$(seq 100000 | awk -v v="$(_repeat v 50)" '{printf "  <VALUE name=\"n%d\" val=\"%s\"/>\n", $1, v}')" ;;
        duplicated-values) _file "$(_value filterState "${settings_state}")
$(_value filterState "${settings_state}")
$(_value windowX 10)
$(_value windowX 20)
" ;;
        window-position-out-of-range) _settings "${settings_state}" "${_device}" "" "-2147483648" ;;
        element-not-a-setting) _file "$(_value filterState "${settings_state}")
  <SOMETHING name=\"else\"/>
" ;;
        *) echo "no settings case ${1}" >&2; return 1 ;;
    esac
}
