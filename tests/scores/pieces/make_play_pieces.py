# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the source of "trio", a piece for violin and piano to play along
# with, as plain MusicXML; MuseScore 3 from Debian then opens and exports
# it, so the committed file is what a notation program writes:
#   python3 make_play_pieces.py > trio.source.musicxml
#   QT_QPA_PLATFORM=offscreen mscore3 -o trio.musicxml trio.source.musicxml
# 3/4 at 100 quarters a minute, F major, a one-beat pickup; the piano's right
# hand has the tune, its left hand a bass and chords with a note tied over a
# bar line, the violin a line of its own tied over another.

DIV = 4  # divisions to the quarter
TYPES = {4: 'quarter', 8: 'half', 12: 'half', 2: 'eighth', 16: 'whole'}

def note(step, octave, dur, alter=0, staff=None, voice=1, chord=False, tie=None, rest=False):
    x = '<note>' + ('<chord/>' if chord else '')
    x += '<rest/>' if rest else '<pitch><step>%s</step>%s<octave>%d</octave></pitch>' % (
        step, '<alter>%d</alter>' % alter if alter else '', octave)
    x += '<duration>%d</duration>' % dur
    if tie:
        x += ''.join('<tie type="%s"/>' % t for t in tie.split(','))
    x += '<voice>%d</voice><type>%s</type>' % (voice, TYPES[dur]) + ('<dot/>' if dur == 12 else '')
    if staff:
        x += '<staff>%d</staff>' % staff
    if tie:
        x += '<notations>%s</notations>' % ''.join('<tied type="%s"/>' % t for t in tie.split(','))
    return x + '</note>'

def n(written, dur, **kw):
    if written == 'r':
        return note('C', 4, dur, rest=True, **kw)
    alter = -1 if 'b' in written[1:] else 0
    return note(written[0], int(written[-1]), dur, alter, **kw)

def backup(d):
    return '<backup><duration>%d</duration></backup>' % d

# Each bar: (right hand, left hand, violin) as lists of (pitch, quarters, tie).
BARS = [
    ([('C5', 1)], [('r', 1)], [('r', 1)]),
    ([('F5', 1), ('E5', 1), ('D5', 1)], [('F3', 1), ('A3', 1), ('C4', 1)], [('A4', 3)]),
    ([('C5', 2), ('A4', 1)], [('F3', 1), ('A3', 1), ('C4', 1)], [('C5', 2), ('F4', 1)]),
    ([('Bb4', 1), ('C5', 1), ('D5', 1)], [('G3', 1), ('Bb3', 1), ('D4', 1)], [('D5', 3, 'start')]),
    ([('C5', 3)], [('C3', 3, 'start')], [('D5', 1, 'stop'), ('C5', 1), ('Bb4', 1)]),
    ([('A4', 1), ('Bb4', 1), ('C5', 1)], [('C3', 1, 'stop'), ('E3', 1), ('G3', 1)], [('A4', 3)]),
    ([('D5', 1), ('C5', 1), ('Bb4', 1)], [('Bb2', 1), ('D3', 1), ('F3', 1)], [('F4', 3)]),
    ([('A4', 1), ('G4', 1), ('E4', 1)], [('C3', 3)], [('E4', 1), ('G4', 1), ('C5', 1)]),
    ([('F4', 3)], [('F2', 3)], [('F4', 3)]),
]

def part_of(index):
    out = ''
    for i, bar in enumerate(BARS):
        attrs = ''
        if i == 0:
            attrs = '<attributes><divisions>%d</divisions><key><fifths>-1</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time>' % DIV
            attrs += ('<staves>2</staves><clef number="1"><sign>G</sign><line>2</line></clef><clef number="2"><sign>F</sign><line>4</line></clef>'
                      if index == 0 else '<clef><sign>G</sign><line>2</line></clef>') + '</attributes>'
            if index == 0:
                attrs += ('<direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit>'
                          '<per-minute>100</per-minute></metronome></direction-type><sound tempo="100"/></direction>')
        body = ''
        if index == 0:
            for hand, staff in ((bar[0], 1), (bar[1], 2)):
                if staff == 2:
                    body += backup(sum(q for _, q, *_ in bar[0]) * DIV)
                for p, q, *tie in hand:
                    body += n(p, q * DIV, staff=staff, voice=1 if staff == 1 else 5, tie=tie[0] if tie else None)
        else:
            for p, q, *tie in bar[2]:
                body += n(p, q * DIV, tie=tie[0] if tie else None)
        implicit = ' implicit="yes"' if i == 0 else ''
        out += '<measure number="%d"%s>%s%s</measure>' % (i, implicit, attrs, body)
    return out

print('<?xml version="1.0" encoding="UTF-8"?>')
print('<score-partwise version="3.1"><work><work-title>Trio</work-title></work><part-list>'
      '<score-part id="P1"><part-name>Piano</part-name><score-instrument id="P1-I1"><instrument-name>Piano</instrument-name></score-instrument>'
      '<midi-instrument id="P1-I1"><midi-channel>1</midi-channel><midi-program>1</midi-program></midi-instrument></score-part>'
      '<score-part id="P2"><part-name>Violin</part-name><score-instrument id="P2-I1"><instrument-name>Violin</instrument-name></score-instrument>'
      '<midi-instrument id="P2-I1"><midi-channel>2</midi-channel><midi-program>41</midi-program></midi-instrument></score-part>'
      '</part-list>')
print('<part id="P1">%s</part><part id="P2">%s</part></score-partwise>' % (part_of(0), part_of(1)))
