# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the sources of the engraving pieces as plain MusicXML; each is then
# opened and exported by MuseScore 3 from Debian, so the committed file is
# what a notation program writes:
#   QT_QPA_PLATFORM=offscreen mscore3 -o etude.musicxml etude.source.musicxml
# (the same for duet, song, viola, tenor and clefs), and `mscore3 -o etude.png etude.musicxml`
# renders the pages the layout is compared with.
import sys

HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<score-partwise version="3.1"><work><work-title>{title}</work-title></work>'
        '<part-list><score-part id="P1"><part-name>{part}</part-name></score-part></part-list><part id="P1">')
TAIL = '</part></score-partwise>\n'

def note(step, octave, dur, typ, alter=0, acc=None, dots=0, voice=1, staff=None, chord=False, tie=None,
         grace=None, rest=False):
    x = '<note>'
    if grace:
        x += '<grace slash="yes"/>' if grace == 'slash' else '<grace/>'
    if chord:
        x += '<chord/>'
    if rest:
        x += '<rest/>'
    else:
        x += '<pitch><step>%s</step>%s<octave>%d</octave></pitch>' % (step, '<alter>%d</alter>' % alter if alter else '', octave)
    if not grace:
        x += '<duration>%d</duration>' % dur
    if tie:
        x += '<tie type="%s"/>' % tie
    x += '<voice>%d</voice><type>%s</type>' % (voice, typ) + '<dot/>' * dots
    if acc:
        x += '<accidental>%s</accidental>' % acc
    if staff:
        x += '<staff>%d</staff>' % staff
    if tie:
        x += '<notations><tied type="%s"/></notations>' % tie
    return x + '</note>'

def measure(n, body, attributes=''):
    return '<measure number="%d">%s%s</measure>' % (n, '<attributes>%s</attributes>' % attributes if attributes else '', body)

# 16ths and 32nds in 2/4, B-flat major: dotted rhythms, signs in dense
# bars, a C-flat tied over the bar line. Divisions 8: a 32nd is one.
def etude():
    d = 8
    bars = [
        [('B', 4, 2, '16th', -1), ('C', 5, 2, '16th'), ('D', 5, 2, '16th'), ('E', 5, 2, '16th', -1),
         ('F', 5, 6, 'eighth', 0, None, 1), ('E', 5, 2, '16th', -1)],
        [('D', 5, 1, '32nd'), ('C', 5, 1, '32nd'), ('B', 4, 1, '32nd', 0, 'natural'), ('C', 5, 1, '32nd'),
         ('D', 5, 2, '16th'), ('F', 5, 2, '16th', 1, 'sharp'), ('G', 5, 8, 'quarter')],
        [('A', 4, 2, '16th', 0, None), ('B', 4, 2, '16th', 0, 'natural'), ('C', 5, 2, '16th', 1, 'sharp'),
         ('D', 5, 2, '16th'), ('C', 5, 8, 'quarter', -1, 'flat', 0, 'start')],
        [('C', 5, 4, 'eighth', -1, None, 0, 'stop'), ('B', 4, 4, 'eighth', -1), ('A', 4, 8, 'quarter')],
        [('G', 4, 2, '16th'), ('A', 4, 1, '32nd'), ('B', 4, 1, '32nd', -1), ('C', 5, 4, 'eighth'),
         ('D', 5, 6, 'eighth', 0, None, 1), ('C', 5, 2, '16th')],
        [('B', 4, 16, 'half', -1)],
    ]
    out = HEAD.format(title='Etude', part='Flute')
    for i, bar in enumerate(bars):
        body = ''
        for n in bar:
            step, octave, dur, typ = n[:4]
            alter = n[4] if len(n) > 4 else 0
            acc = n[5] if len(n) > 5 else None
            dots = n[6] if len(n) > 6 else 0
            tie = n[7] if len(n) > 7 else None
            body += note(step, octave, dur, typ, alter, acc, dots, tie=tie)
        attr = ('<divisions>%d</divisions><key><fifths>-2</fifths></key><time><beats>2</beats><beat-type>4</beat-type>'
                '</time><clef><sign>G</sign><line>2</line></clef>' % d) if i == 0 else ''
        out += measure(i + 1, body, attr)
    return out + TAIL

# A piano piece in 3/4: two voices in the right hand (a melody over held
# notes), the left hand's eighths, one of them crossing to the upper staff.
def duet():
    out = HEAD.format(title='Duet', part='Piano')
    attr = ('<divisions>2</divisions><key><fifths>0</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time>'
            '<staves>2</staves><clef number="1"><sign>G</sign><line>2</line></clef>'
            '<clef number="2"><sign>F</sign><line>4</line></clef>')
    melody = [[('E', 5, 2, 'quarter'), ('D', 5, 2, 'quarter'), ('C', 5, 2, 'quarter')],
              [('D', 5, 4, 'half'), ('B', 4, 2, 'quarter')],
              [('C', 5, 2, 'quarter'), ('E', 5, 2, 'quarter'), ('G', 5, 2, 'quarter')],
              [('C', 5, 6, 'half', 1)]]
    inner = [[('G', 4, 6, 'half', 1)], [('G', 4, 6, 'half', 1)], [('E', 4, 2, 'quarter'), ('G', 4, 4, 'half')],
             [('E', 4, 6, 'half', 1)]]
    bass = [[('C', 3), ('G', 3), ('E', 4, 1), ('G', 3), ('C', 4), ('G', 3)],
            [('G', 2), ('D', 3), ('F', 3), ('D', 3), ('G', 3), ('D', 3)],
            [('C', 3), ('G', 3), ('C', 4), ('G', 3), ('E', 4, 1), ('G', 3)],
            None]
    for i in range(4):
        body = ''
        for n in melody[i]:
            body += note(n[0], n[1], n[2], n[3], dots=n[4] if len(n) > 4 else 0, voice=1, staff=1)
        body += '<backup><duration>6</duration></backup>'
        for n in inner[i]:
            body += note(n[0], n[1], n[2], n[3], dots=n[4] if len(n) > 4 else 0, voice=2, staff=1)
        body += '<backup><duration>6</duration></backup>'
        if bass[i]:
            for n in bass[i]:
                body += note(n[0], n[1], 1, 'eighth', voice=5, staff=1 if len(n) > 2 else 2)
        else:
            body += note('C', 3, 6, 'half', dots=1, voice=5, staff=2)
            body += note('C', 2, 6, 'half', dots=1, voice=5, staff=2, chord=True)
        out += measure(i + 1, body, attr if i == 0 else '')
    return out + TAIL

# A song in 6/8 with grace notes: an acciaccatura (slashed), an
# appoggiatura of two 16ths, a quarter grace.
def song():
    out = HEAD.format(title='Song', part='Voice')
    attr = ('<divisions>2</divisions><key><fifths>1</fifths></key><time><beats>6</beats><beat-type>8</beat-type></time>'
            '<clef><sign>G</sign><line>2</line></clef>')
    bars = [
        note('A', 4, 0, 'eighth', grace='slash') + note('G', 4, 3, 'quarter', dots=1) + note('B', 4, 1, 'eighth') +
        note('A', 4, 1, 'eighth') + note('G', 4, 1, 'eighth'),
        note('E', 5, 0, '16th', grace='plain') + note('D', 5, 0, '16th', grace='plain') + note('C', 5, 4, 'quarter') +
        note('B', 4, 1, 'eighth') + note('A', 4, 3, 'quarter', dots=1),
        note('C', 5, 0, 'quarter', grace='plain') + note('B', 4, 3, 'quarter', dots=1) +
        note('F', 4, 1, 'eighth', 1, 'sharp') + note('G', 4, 1, 'eighth') + note('A', 4, 1, 'eighth'),
        note('G', 4, 6, 'half', dots=1),
    ]
    for i, body in enumerate(bars):
        out += measure(i + 1, body, attr if i == 0 else '')
    return out + TAIL

# A viola part in the alto clef, moving to the treble clef and back.
def viola():
    out = HEAD.format(title='Viola', part='Viola')
    attr = ('<divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>'
            '<clef><sign>C</sign><line>3</line></clef>')
    bars = [
        [('C', 4), ('D', 4), ('E', 4), ('F', 4)],
        [('G', 4), ('A', 4), ('B', 4), ('C', 5)],
        [('D', 5), ('E', 5), ('F', 5), ('G', 5)],
        [('C', 3), ('E', 3), ('G', 3), ('C', 4)],
    ]
    for i, bar in enumerate(bars):
        body = ''.join(note(s, o, 1, 'quarter') for s, o in bar)
        a = attr if i == 0 else ('<clef><sign>G</sign><line>2</line></clef>' if i == 2 else
                                 ('<clef><sign>C</sign><line>3</line></clef>' if i == 3 else ''))
        out += measure(i + 1, body, a)
    return out + TAIL

# A tenor's line in the treble clef an octave down, D major, 3/4.
def tenor():
    out = HEAD.format(title='Tenor', part='Tenor')
    attr = ('<divisions>2</divisions><key><fifths>2</fifths></key><time><beats>3</beats><beat-type>4</beat-type></time>'
            '<clef><sign>G</sign><line>2</line><clef-octave-change>-1</clef-octave-change></clef>')
    bars = [
        [('D', 3, 2, 'quarter'), ('F', 3, 2, 'quarter', 1), ('A', 3, 2, 'quarter')],
        [('D', 4, 3, 'eighth', 0, None, 1), ('C', 4, 1, '16th', 1), ('B', 3, 2, 'quarter')],
        [('A', 3, 1, 'eighth'), ('G', 3, 1, 'eighth'), ('F', 3, 2, 'quarter', 1), ('E', 3, 2, 'quarter')],
        [('D', 3, 4, 'half'), ('C', 3, 2, 'quarter', 1, None)],
        [('D', 3, 6, 'half', 0, None, 1)],
    ]
    for i, bar in enumerate(bars):
        body = ''.join(note(*n) for n in bar)
        out += measure(i + 1, body, attr if i == 0 else '')
    return out + TAIL

# A piano piece whose right hand starts low in the bass clef (two F clefs)
# and moves into the treble clef in the middle of bar 2; the left hand goes
# into the treble clef in the middle of bar 3 and back at bar 4. G major.
def clefs():
    out = HEAD.format(title='Clefs', part='Piano')
    attr = ('<divisions>1</divisions><key><fifths>1</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>'
            '<staves>2</staves><clef number="1"><sign>F</sign><line>4</line></clef>'
            '<clef number="2"><sign>F</sign><line>4</line></clef>')
    g1 = '<attributes><clef number="1"><sign>G</sign><line>2</line></clef></attributes>'
    g2 = '<attributes><clef number="2"><sign>G</sign><line>2</line></clef></attributes>'
    back = '<backup><duration>4</duration></backup>'
    def q(s, o, staff, voice, alter=0, dur=1, typ='quarter'):
        return note(s, o, dur, typ, alter, voice=voice, staff=staff)
    rh = [
        q('G', 3, 1, 1) + q('A', 3, 1, 1) + q('B', 3, 1, 1) + q('C', 4, 1, 1),
        q('D', 4, 1, 1) + q('E', 4, 1, 1) + g1 + q('F', 4, 1, 1, 1) + q('G', 4, 1, 1),
        q('A', 4, 1, 1) + q('B', 4, 1, 1) + q('C', 5, 1, 1) + q('D', 5, 1, 1),
        q('G', 4, 1, 1, 0, 4, 'whole'),
    ]
    lh = [
        q('G', 2, 2, 5, 0, 2, 'half') + q('D', 3, 2, 5, 0, 2, 'half'),
        q('B', 2, 2, 5, 0, 2, 'half') + q('C', 3, 2, 5, 0, 2, 'half'),
        q('D', 3, 2, 5) + q('E', 3, 2, 5) + g2 + q('F', 4, 2, 5, 1) + q('G', 4, 2, 5),
        q('G', 2, 2, 5, 0, 4, 'whole'),
    ]
    for i in range(4):
        a = attr if i == 0 else ('<clef number="2"><sign>F</sign><line>4</line></clef>' if i == 3 else '')
        out += measure(i + 1, rh[i] + back + lh[i], a)
    return out + TAIL

for name, make in [('etude', etude), ('duet', duet), ('song', song), ('viola', viola), ('tenor', tenor),
                   ('clefs', clefs)]:
    open('%s/%s.source.musicxml' % (sys.argv[1] if len(sys.argv) > 1 else '.', name), 'w').write(make())
