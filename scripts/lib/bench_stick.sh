# The modelled USB stick of scripts/bench-archive: a file system on a loop
# device whose reads and writes the kernel's block throttle holds to a
# stick's speeds. Sourced; needs root, losetup and a block throttle (cgroup v1
# blkio.throttle at the root group, or cgroup v2 io.max in a group of the
# benchmark's own); where any of it is missing the stick is skipped with a
# line saying why.
#
#   stick_up DIR WRITE_MBPS READ_MBPS   makes and mounts the stick at DIR/mnt
#                                       and checks its speeds with dd; false
#                                       (and says why) when it cannot
#   stick_down                          unmounts it, lifts the throttle, frees
#                                       the loop device
#   stick_drop FILE...                  drops the files' cached pages, so the
#                                       next read comes from the stick

stick_dev= stick_mnt= stick_img= stick_rule= stick_cgroup=
stick_v1=/sys/fs/cgroup/blkio
stick_v2=/sys/fs/cgroup

stick_throttle() {  # stick_throttle MAJ:MIN WRITE_BPS READ_BPS (0 0 lifts it)
  local dev=$1 wbps=$2 rbps=$3
  if [ -w "$stick_v1/blkio.throttle.write_bps_device" ]; then
    echo "$dev $wbps" >"$stick_v1/blkio.throttle.write_bps_device" &&
      echo "$dev $rbps" >"$stick_v1/blkio.throttle.read_bps_device" &&
      stick_rule="cgroup v1 blkio.throttle (root group)"
    return
  fi
  if grep -qw io "$stick_v2/cgroup.controllers" 2>/dev/null; then
    # cgroup v2 throttles a group, and the writes its pages cause (cgroup
    # writeback) are counted to it: the benchmark's shell moves into a group
    # of its own, and every command it starts with it.
    stick_cgroup="$stick_v2/ilhome-bench"
    mkdir -p "$stick_cgroup" && echo +io >"$stick_v2/cgroup.subtree_control" || return 1
    if [ "$wbps" = 0 ]; then
      echo "$dev wbps=max rbps=max" >"$stick_cgroup/io.max"
      echo $$ >"$stick_v2/cgroup.procs"
      rmdir "$stick_cgroup" 2>/dev/null || true
      return
    fi
    echo "$dev wbps=$wbps rbps=$rbps" >"$stick_cgroup/io.max" &&
      echo $$ >"$stick_cgroup/cgroup.procs" && stick_rule="cgroup v2 io.max"
    return
  fi
  return 1
}

stick_drop() {
  local f
  for f in "$@"; do dd if="$f" iflag=nocache count=0 status=none 2>/dev/null || true; done
}

stick_up() {
  local dir=$1 wmb=$2 rmb=$3 kind
  [ "$(id -u)" = 0 ] || { echo "  stick skipped: needs root (loop device, throttle)"; return 1; }
  mkdir -p "$dir/mnt"
  stick_img="$dir/stick.img"
  rm -f "$stick_img"
  truncate -s "${ILHOME_BENCH_STICK_SIZE:-3G}" "$stick_img"
  stick_dev=$(losetup -f --show "$stick_img" 2>/dev/null) ||
    { echo "  stick skipped: no loop device"; rm -f "$stick_img"; return 1; }
  # A stick holds FAT32 as sold; where the kernel has no vfat, ext4 stands in.
  if mkfs.vfat -F 32 "$stick_dev" >/dev/null 2>&1 && mount -t vfat "$stick_dev" "$dir/mnt" 2>/dev/null; then
    kind=vfat
  elif mkfs.ext4 -q -F "$stick_dev" && mount "$stick_dev" "$dir/mnt"; then
    kind=ext4
  else
    echo "  stick skipped: cannot make a file system on $stick_dev"
    losetup -d "$stick_dev"; rm -f "$stick_img"; stick_dev=
    return 1
  fi
  stick_mnt="$dir/mnt"
  local majmin
  majmin=$(lsblk -dno MAJ:MIN "$stick_dev" | tr -d ' ')
  if ! stick_throttle "$majmin" $((wmb * 1000000)) $((rmb * 1000000)); then
    echo "  stick skipped: no block throttle here (neither cgroup v1 blkio nor v2 io)"
    stick_down
    return 1
  fi
  # The set-up is checked, not assumed: 64 MB written and synced, then read
  # back cold, each timed.
  local t0 t1 w r
  t0=$(date +%s%N)
  dd if=/dev/zero of="$stick_mnt/speed" bs=1M count=64 conv=fsync status=none
  t1=$(date +%s%N)
  w=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", 64 * 1048576 / (ns / 1e9) / 1e6 }')
  stick_drop "$stick_mnt/speed"
  t0=$(date +%s%N)
  dd if="$stick_mnt/speed" of=/dev/null bs=1M status=none
  t1=$(date +%s%N)
  r=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.1f", 64 * 1048576 / (ns / 1e9) / 1e6 }')
  rm -f "$stick_mnt/speed"
  echo "  stick $wmb/$rmb MB/s: $kind on $stick_dev, $stick_rule; dd measured $w MB/s write, $r MB/s cold read"
  if awk -v w="$w" -v r="$r" -v tw="$wmb" -v tr="$rmb" 'BEGIN { exit !(w > 1.3 * tw || r > 1.3 * tr) }'; then
    echo "  stick skipped: the throttle does not hold here"
    stick_down
    return 1
  fi
}

stick_down() {
  if [ -n "$stick_dev" ]; then
    local majmin
    majmin=$(lsblk -dno MAJ:MIN "$stick_dev" 2>/dev/null | tr -d ' ')
    [ -z "$majmin" ] || stick_throttle "$majmin" 0 0 || true
    [ -z "$stick_mnt" ] || umount "$stick_mnt" || umount -l "$stick_mnt"
    losetup -d "$stick_dev"
  fi
  [ -z "$stick_img" ] || rm -f "$stick_img"
  stick_dev= stick_mnt= stick_img=
}
