#!/bin/sh
# Stands in for the encoder beside the close-request tests (built there as `ffmpeg`): it reports
# one frame and then runs until it is ended. A process it leaves behind keeps its outputs open for
# a second from its start, so a render whose encoder is ended sooner notices the end, and cleans
# up, only then.
echo frame=1
sleep 1 &
exec sleep 60
