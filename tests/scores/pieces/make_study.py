# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the source of study.musicxml, a piano study for the engraving of
# short values and rests (32nds, a 64th rest), a courtesy natural, a chord
# with four signs, a beam across the staves and four empty bars. The
# committed file is what MuseScore 3 from Debian writes of it:
#   python3 make_study.py > study.source.musicxml
#   QT_QPA_PLATFORM=offscreen mscore3 -o study.musicxml study.source.musicxml
#   mscore3 -o study.png study.musicxml   (the page the layout is compared with)
# study-rests.musicxml is the same with MuseScore's multi-bar rests on, as
# MuseScore writes them (<multiple-rest>4</multiple-rest> at bar 3):
#   mscore3 -o study.mscx study.musicxml, then in its <Style> add
#   <createMultiMeasureRests>1</createMultiMeasureRests>, then
#   mscore3 -o study-rests.musicxml study.mscx

DIVISIONS = 32  # to the quarter


def note(step, octave, dur, typ, staff, voice, alter=0, acc=None, chord=False, beam=None, rest=False):
    x = '<note>'
    if chord:
        x += '<chord/>'
    if rest:
        x += '<rest/>'
    else:
        x += '<pitch><step>%s</step>%s<octave>%d</octave></pitch>' % (
            step, '<alter>%d</alter>' % alter if alter else '', octave)
    x += '<duration>%d</duration><voice>%d</voice><type>%s</type>' % (dur, voice, typ)
    if acc:
        x += acc
    x += '<staff>%d</staff>' % staff
    for i, b in enumerate(beam or []):
        x += '<beam number="%d">%s</beam>' % (i + 1, b)
    return x + '</note>'


def backup():
    return '<backup><duration>128</duration></backup>'


bars = []
# Bar 1: eight 32nds; a 64th rest, a 64th, a 32nd, F#5 16th, G5 eighth; a half.
rh = ''
for i, (s, o) in enumerate([('C', 5), ('D', 5), ('E', 5), ('F', 5), ('G', 5), ('A', 5), ('B', 5), ('C', 6)]):
    b = 'begin' if i == 0 else ('end' if i == 7 else 'continue')
    rh += note(s, o, 4, '32nd', 1, 1, beam=[b, b, b])
rh += note(None, 0, 2, '64th', 1, 1, rest=True)
rh += note('D', 5, 2, '64th', 1, 1, beam=['begin'] * 4)
rh += note('E', 5, 4, '32nd', 1, 1, beam=['continue', 'continue', 'end'])
rh += note('F', 5, 8, '16th', 1, 1, alter=1, acc='<accidental>sharp</accidental>', beam=['continue', 'end'])
rh += note('G', 5, 16, 'eighth', 1, 1, beam=['end'])
rh += note('G', 5, 64, 'half', 1, 1)
attributes = ('<attributes><divisions>%d</divisions><key><fifths>0</fifths></key><time><beats>4</beats>'
              '<beat-type>4</beat-type></time><staves>2</staves><clef number="1"><sign>G</sign><line>2</line></clef>'
              '<clef number="2"><sign>F</sign><line>4</line></clef></attributes>' % DIVISIONS)
bars.append(attributes + rh + backup() + note('C', 3, 128, 'whole', 2, 5))
# Bar 2: F5 with a courtesy natural; C#5 Eb5 G#5 Bb5; four eighths crossing the staves.
rh = note('F', 5, 32, 'quarter', 1, 1, acc='<accidental parentheses="yes">natural</accidental>')
rh += note('C', 5, 32, 'quarter', 1, 1, alter=1, acc='<accidental>sharp</accidental>')
rh += note('E', 5, 32, 'quarter', 1, 1, alter=-1, acc='<accidental>flat</accidental>', chord=True)
rh += note('G', 5, 32, 'quarter', 1, 1, alter=1, acc='<accidental>sharp</accidental>', chord=True)
rh += note('B', 5, 32, 'quarter', 1, 1, alter=-1, acc='<accidental>flat</accidental>', chord=True)
rh += note('E', 5, 16, 'eighth', 1, 1, beam=['begin'])
rh += note('G', 3, 16, 'eighth', 2, 1, beam=['continue'])
rh += note('C', 5, 16, 'eighth', 1, 1, beam=['continue'])
rh += note('C', 3, 16, 'eighth', 2, 1, beam=['end'])
bars.append(rh + backup() + note('C', 3, 64, 'half', 2, 5) + note(None, 0, 64, 'half', 2, 5, rest=True))
# Bars 3-6 empty on both staves, bar 7 the end.
for _ in range(4):
    bars.append('<note><rest measure="yes"/><duration>128</duration><voice>1</voice><staff>1</staff></note>' +
                backup() +
                '<note><rest measure="yes"/><duration>128</duration><voice>5</voice><staff>2</staff></note>')
bars.append(note('C', 5, 128, 'whole', 1, 1) + backup() + note('C', 3, 128, 'whole', 2, 5))

print('<?xml version="1.0" encoding="UTF-8"?>\n<score-partwise version="3.1"><work><work-title>Engraving study'
      '</work-title></work><part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>'
      '<part id="P1">' + ''.join('<measure number="%d">%s</measure>' % (i + 1, b) for i, b in enumerate(bars)) +
      '</part></score-partwise>')
