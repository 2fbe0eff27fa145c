# SPDX-License-Identifier: GPL-3.0-or-later
import struct,sys
def vlq(n):
    b=[n&0x7f]; n>>=7
    while n: b.append((n&0x7f)|0x80); n>>=7
    return bytes(reversed(b))
def track(events, name=b""):
    # events: (tick, bytes)
    events=sorted(events,key=lambda e:(e[0], 0 if e[1][0]&0xf0==0x80 else 1))
    out=b""; last=0
    if name: out+=vlq(0)+b"\xff\x03"+bytes([len(name)])+name
    for t,e in events:
        out+=vlq(t-last)+e; last=t
    out+=vlq(0)+b"\xff\x2f\x00"
    return b"MTrk"+struct.pack(">I",len(out))+out
def notes(seq, ch=0, start=0, tpq=480):
    ev=[]; t=start
    for item in seq:
        ps,d=item
        dur=int(d*tpq)
        if ps is not None:
            for p in (ps if isinstance(ps,list) else [ps]):
                ev.append((t,bytes([0x90|ch,p,80]))); ev.append((t+dur,bytes([0x80|ch,p,0])))
        t+=dur
    return ev
def write(fn, tracks, num=4, den=4, tempo=100, key=0, tpq=480):
    meta=[(0,b"\xff\x58\x04"+bytes([num,{2:1,4:2,8:3}[den],24,8])),(0,b"\xff\x51\x03"+struct.pack(">I",60000000//tempo)[1:]),(0,b"\xff\x59\x02"+bytes([key&0xff,0]))]
    data=b"MThd"+struct.pack(">IHHH",6,1,len(tracks)+1,tpq)+track(meta)
    for name,ev in tracks: data+=track(ev,name)
    open(fn,"wb").write(data)
# Ode to Joy, melody, D major, 4/4
E,Fs,G,A,D,Cs=64+2,66,67,69,62,61
D4,E4,Fs4,G4,A4,Cs4=62,64,66,67,69,61
ode=[(Fs4,1),(Fs4,1),(G4,1),(A4,1),(A4,1),(G4,1),(Fs4,1),(E4,1),(D4,1),(D4,1),(E4,1),(Fs4,1),(Fs4,1.5),(E4,.5),(E4,2),
     (Fs4,1),(Fs4,1),(G4,1),(A4,1),(A4,1),(G4,1),(Fs4,1),(E4,1),(D4,1),(D4,1),(E4,1),(Fs4,1),(E4,1.5),(D4,.5),(D4,2)]
write("ode.mid",[(b"Flute",notes(ode))],4,4,120,2)
# Minuet in G (Petzold), first 8 bars, 3/4, piano two hands
G5,D5,E5,Fs5,A5,B5,C5,B4,A4_,G4_=79,74,76,78,81,83,72,71,69,67
rh=[(D5,1),(G4_,.5),(A4_,.5),(B4,.5),(C5,.5),(D5,1),(G4_,1),(G4_,1),(E5,1),(C5,.5),(D5,.5),(E5,.5),(Fs5,.5),(G5,1),(G4_,1),(G4_,1),
    (C5,1),(D5,.5),(C5,.5),(B4,.5),(A4_,.5),(B4,1),(C5,.5),(B4,.5),(A4_,.5),(G4_,.5),(66,1),(G4_,.5),(A4_,.5),(B4,.5),(G4_,.5),(A4_,3)]
lh=[([55,59],2),(57,1),(59,3),(60,3),(59,3),(57,3),(55,3),(62,1),(59,1),(55,1),(62,1),(50,1),(60,1)]
# left hand: fix to total 24 beats
lh=[([55,59],2),(57,1),(59,3),(60,3),(59,3),(57,3),(55,3),(62,1),(59,1),(55,1),([50,62],3)]
write("minuet.mid",[(b"Piano RH",notes(rh)),(b"Piano LH",notes(lh,ch=0))],3,4,110,1)
# 6/8 tune with chords in one hand and a tie across the bar
sixeight=[(72,1.5),(74,.5),(76,.5),(77,.5),(79,1.5),(79,1.5),([72,76],1),(74,.5),(76,1.5),(74,1.5+1.5),(72,3)]
write("jig.mid",[(b"Piano",notes(sixeight))],6,8,90,0)
