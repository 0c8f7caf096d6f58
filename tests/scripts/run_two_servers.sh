#!/usr/bin/env bash
# run.sh's runs on two Wine servers at once, each in a prefix of the test's own (beside the
# one-server cases of run_script.sh, which stop their server from outside).
source "$(dirname "$0")/run_cases.sh"
export ZEVRIN_WINEPREFIX=$root/build/x64-2013/run-servers-test-prefix
prefix2=$root/build/x64-2013/run-script-test-prefix2

# Runs on two Wine servers at once (two prefixes): merges into one scene each wait for the one
# before, whichever server runs them (a hold of one server's was not seen by the other's, and
# a merge was lost); saves into one private file with a second name keep it one private file.
before=$failures
run2() { ZEVRIN_WINEPREFIX=$prefix2 run "$@"; }
boxes() {  # boxes NAME COUNT: a scene of COUNT boxes
  python3 -c 'import json,sys; n,c=sys.argv[1],int(sys.argv[2]); print(json.dumps({"objects": [{"name": n+str(i), "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}, "position": [3*(i%50), 3*(i//50), 0]} for i in range(c)]}))' "$1" "$2"
}
boxes Base 1500 > "$work/base.json"
boxes None 0 > "$work/none.json"
# (The cases' own scenes: one not saved fails the test, whatever the checks after it find.)
made=0
run 300 save "$work/base.json" "$work/shared.zsc" > /dev/null && made=$((made + 1))
run 300 save "$work/none.json" "$work/none.zsc" > /dev/null && made=$((made + 1))
run2 300 save "$work/none.json" "$work/none2.zsc" > /dev/null && made=$((made + 1))
for i in 0 1 2 3; do
  boxes "Part${i}_" 1 > "$work/part$i.json"
  run 300 save "$work/part$i.json" "$work/part$i.zsc" > /dev/null && made=$((made + 1))
done
check "the cases' scenes are saved ($made of 7)" '[ $made -eq 7 ]'
nodes() { run 300 merge "$work/shared.zsc" "$work/none.zsc" -o "$work/count.zsc" | sed -n 's/.*: \([0-9]*\) nodes.*/\1/p'; }
merged_before=$(nodes)
pids=()
for i in 0 1 2 3; do
  if [ $((i % 2)) -eq 0 ]; then
    run 300 merge "$work/shared.zsc" "$work/part$i.zsc" -o "$work/shared.zsc" > "$work/merge$i.log" 2>&1 &
  else
    run2 300 merge "$work/shared.zsc" "$work/part$i.zsc" -o "$work/shared.zsc" > "$work/merge$i.log" 2>&1 &
  fi
  pids+=($!)
done
wrote=0
for p in "${pids[@]}"; do wait $p && wrote=$((wrote + 1)); done
merged_after=$(nodes)
check "four merges from two servers at once all write ($wrote of 4)" '[ $wrote -eq 4 ]'
check "and each is in the scene ($merged_before nodes, then $merged_after)" \
  '[ -n "$merged_before" ] && [ "$merged_after" = $((merged_before + wrote)) ]'
printf old > "$work/private.zsc"
chmod 600 "$work/private.zsc"
ln "$work/private.zsc" "$work/private-link.zsc"
pids=()
for i in 0 1 2 3; do
  if [ $((i % 2)) -eq 0 ]; then r=run; else r=run2; fi
  $r 300 save "$work/part$i.json" "$work/private.zsc" > "$work/save$i.log" 2>&1 &
  pids+=($!)
done
saved=0
for p in "${pids[@]}"; do wait $p && saved=$((saved + 1)); done
check "four saves into a private file of two names from two servers at once all write ($saved of 4)" '[ $saved -eq 4 ]'
check "and it stays one private file of two names ($(stat -c '%a %h' "$work/private.zsc"))" \
  '[ "$(stat -c "%a %h %i" "$work/private.zsc")" = "$(stat -c "600 2 %i" "$work/private-link.zsc")" ]'
check "holding one save's scene whole" \
  '(for i in 0 1 2 3; do run 300 save "$work/part$i.json" "$work/whole$i.zsc" > /dev/null; cmp -s "$work/whole$i.zsc" "$work/private.zsc" && exit 0; done; exit 1)'
beside=$(ls -A "$work" | grep "^~" | tr '\n' ' ')
check "with nothing beside it (beside: ${beside:-nothing})" '[ -z "$beside" ]'
[ $failures -eq $before ] || cat "$work"/merge*.log "$work"/save*.log
WINEPREFIX=$prefix2 wineserver -k
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k

[ $failures -eq 0 ]
