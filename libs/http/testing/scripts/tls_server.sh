#!/usr/bin/env bash
# A native HTTPS server on loopback for the Windows client's tests under Wine, which cannot run the
# in-process TLS server: nginx with a test authority made by openssl.
#   tls_server.sh start DIR   makes DIR/ca.pem, serves DIR/www on DIR/port (certificate for
#                             127.0.0.1 and localhost) and DIR/wrong_port (for wrong.example only)
#   tls_server.sh stop DIR    ends it and removes DIR
# nginx runs under `timeout`, so a run that never calls stop still ends it.
set -euo pipefail
action=$1 dir=$2

stop() {
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$(cat "$dir/pid")" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$dir"
}

# RSA keys: Wine's chain engine refuses a P-256 signature whose r or s is shorter than 32 bytes
# (a leading zero byte, about one signature in 128) as not signature valid, so fresh ECDSA test
# certificates failed a run now and then. An RSA signature always has the modulus' full length.
new_key=(-newkey rsa:2048)

certificate() {  # name, subjectAltName
  openssl req "${new_key[@]}" -nodes -keyout "$dir/$1.key" -out "$dir/$1.csr" \
    -subj "/CN=$1" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
    "$2" >"$dir/$1.ext"
  openssl x509 -req -in "$dir/$1.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/$1.ext" -out "$dir/$1.pem" 2>/dev/null
}

# Whether the server on port $1 shows the certificate $2. Another server may hold a port already
# (another build's test server, say): ours then fails to bind, but until it has ended, a bare
# connection would take that server for ours.
serves() {
  local shown
  shown=$(timeout 5 openssl s_client -connect "127.0.0.1:$1" </dev/null 2>/dev/null | openssl x509 -noout -fingerprint 2>/dev/null) &&
    [ "$shown" = "$(openssl x509 -in "$2" -noout -fingerprint)" ]
}

start() {
  stop
  mkdir -p "$dir/www" "$dir/temp"
  printf '{}' >"$dir/www/m.json"
  openssl req -x509 "${new_key[@]}" -nodes -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -days 2 -subj "/CN=Vexmoor Test CA" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  certificate server "IP:127.0.0.1,DNS:localhost"
  certificate wrong "DNS:wrong.example"
  # "localhost" may resolve to ::1 first: listen there too where the loopback has IPv6.
  local v6=""
  if grep -qs ' lo$' /proc/net/if_inet6; then v6=yes; fi
  for _ in $(seq 20); do
    local port=$((20000 + RANDOM % 30000)) wrong=$((20000 + RANDOM % 30000))
    cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $dir/temp/body; proxy_temp_path $dir/temp/proxy; fastcgi_temp_path $dir/temp/fastcgi;
  uwsgi_temp_path $dir/temp/uwsgi; scgi_temp_path $dir/temp/scgi;
  server { listen 127.0.0.1:$port ssl; ${v6:+listen [::1]:$port ssl;} ssl_certificate $dir/server.pem; ssl_certificate_key $dir/server.key; root $dir/www; }
  server { listen 127.0.0.1:$wrong ssl; ssl_certificate $dir/wrong.pem; ssl_certificate_key $dir/wrong.key; root $dir/www; }
}
CONF
    setsid timeout 1800 nginx -p "$dir" -c "$dir/nginx.conf" </dev/null >/dev/null 2>&1 &
    echo $! >"$dir/pid"
    for _ in $(seq 50); do
      if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then break; fi
      if serves "$port" "$dir/server.pem" && serves "$wrong" "$dir/wrong.pem"; then
        echo "$port" >"$dir/port"
        echo "$wrong" >"$dir/wrong_port"
        return 0
      fi
      sleep 0.1
    done
    kill "$(cat "$dir/pid")" 2>/dev/null || true
  done
  echo "nginx did not start: $(cat "$dir/error.log" 2>/dev/null)" >&2
  exit 1
}

case $action in
  start) start ;;
  stop) stop ;;
  *) echo "usage: tls_server.sh start|stop DIR" >&2; exit 2 ;;
esac
